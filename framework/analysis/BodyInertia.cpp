// The displacement the body carries as one piece: the spring's displacement
// weighted by the soft mask, summed per block of field texels and spread by
// a Gaussian across and down the blocks.
#include "framework/analysis/BodyInertia.h"

#include <algorithm>

#include "fxshaders.h"

namespace fx {

bool BodyInertiaTargets::Make(Size fieldSize) {
  const int bw = (fieldSize.width + kBlock - 1) / kBlock;
  const int bh = (fieldSize.height + kBlock - 1) / kBlock;
  const int ow = (bw + 1) / 2, oh = (bh + 1) / 2;
  // 32-bit float: the blurred sums are divided by each other when read.
  const bool made = rows.Make(bw, fieldSize.height, GL_RGBA32F) &&
                    blocks.Make(bw, bh, GL_RGBA32F) && across.Make(ow, bh, GL_RGBA32F) &&
                    body.Make(ow, oh, GL_RGBA32F);
  field = made ? fieldSize : Size{};
  return made;
}

void BodyInertiaTargets::Release() {
  rows.Release();
  blocks.Release();
  across.Release();
  body.Release();
  field = Size{};
}

void BodyInertiaPass::Init(BuildQueue& queue) {
  if (!switches.bodyInertia) return;
  queue.Add(BuildSlot::BodyInertia, [this] {
    return builder.Build(reduce, fxglsl::body_inertia_reduce) &&
           builder.Build(blur, fxglsl::body_inertia_blur);
  });
}

void BodyInertiaPass::Run(const FrameContext& frame, const FieldGroup& fields) {
  if (!switches.bodyInertia) return;
  if (targets.field != frame.field && !targets.Make(frame.field)) return;
  const BodyInertiaTargets& b = targets;
  const PhysicsPairs& p = fields.physics;
  {
    PassScope pass(b.rows, reduce.Id());
    pass.textures.Bind(0, p.field[p.current].Texture(), reduce["physTex"]);
    pass.textures.Bind(1, fields.mask.Current().Texture(), reduce["fieldTex"]);
    glUniform1i(reduce["fromField"], 1);
    glUniform1i(reduce["across"], 1);
    glUniform1i(reduce["block"], BodyInertiaTargets::kBlock);
    frame.Quad().Draw();
  }
  {
    PassScope pass(b.blocks, reduce.Id());
    pass.textures.Bind(2, b.rows.Texture(), reduce["src"]);
    glUniform1i(reduce["fromField"], 0);
    glUniform1i(reduce["across"], 0);
    glUniform1i(reduce["block"], BodyInertiaTargets::kBlock);
    frame.Quad().Draw();
  }
  // Along x one unit of uv is width / height picture heights.
  const float aspect = static_cast<float>(frame.viewport[2]) /
                       static_cast<float>(std::max(frame.viewport[3], 1));
  const float block = static_cast<float>(BodyInertiaTargets::kBlock);
  const struct {
    const RenderTarget& source;
    const RenderTarget& target;
    int across;
    float blockHeights;
    float uvHeights;
  } blurs[2] = {
      {b.blocks, b.across, 1, block * frame.fieldTexel[0] * aspect, aspect},
      {b.across, b.body, 0, block * frame.fieldTexel[1], 1.0f},
  };
  for (const auto& step : blurs) {
    PassScope pass(step.target, blur.Id());
    pass.textures.Bind(0, step.source.Texture(), blur["src"]);
    glUniform1i(blur["across"], step.across);
    glUniform1f(blur["blockHeights"], step.blockHeights);
    glUniform1f(blur["uvHeights"], step.uvHeights);
    glUniform1f(blur["sigma"], BodyInertiaTargets::kSigma);
    frame.Quad().Draw();
  }
}

}  // namespace fx
