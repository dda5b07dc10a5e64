// The displacement the body carries as one piece: the spring's displacement
// weighted by the soft mask, summed per block of field texels and spread by
// a Gaussian across and down the blocks.
#include "framework/analysis/BodyInertia.h"

#include <algorithm>

#include "fxshaders.h"

namespace fx {

bool BodyInertiaPass::Init() {
  return builder.Build(reduce, fxglsl::body_inertia_reduce) &&
         builder.Build(blur, fxglsl::body_inertia_blur);
}

void BodyInertiaPass::Run(const FrameContext& frame, const FieldGroup& fields) {
  const BodyInertiaTargets& b = fields.bodyInertia;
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
