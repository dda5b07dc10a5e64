// The mask field: where the performer is, at 480 texels wide. Downsample to a
// coverage mask with luma, a separable blur into a small and a large blur,
// then the field temporal smoothing into the current mask field.
#include "framework/analysis/MaskField.h"

#include "framework/FrameClock.h"
#include "framework/TileMapPass.h"
#include "fxshaders.h"

namespace fx {

void MaskFieldPass::Init(BuildQueue& queue) {
  queue.Add(BuildSlot::MaskSampling, [this] {
    return builder.Build(maskDownsample, fxglsl::mask_downsample, fxglsl::tile_vertex) &&
           builder.Build(fieldBlur, fxglsl::field_blur);
  });
  queue.Add(BuildSlot::FieldSmoothing,
            [this] { return builder.Build(fieldSmooth, fxglsl::field_smooth); });
}

void MaskFieldPass::Run(const FrameContext& frame, FieldGroup& fields) {
  const auto draw = [&frame] { frame.Quad().Draw(); };
  {
    PassScope pass(fields.rawA, maskDownsample.shader.GetGLID());
    pass.textures.Bind(0, frame.frameInput, maskDownsample["inputTexture"]);
    glUniform2f(maskDownsample["maxUV"], frame.maxUV[0], frame.maxUV[1]);
    glUniform2f(maskDownsample["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
    glUniform1f(maskDownsample["maskMode"], frame.maskMode);
    glUniform1f(maskDownsample["lumaKey"], frame.params.lumaKey);
    if (frame.inputTiles) {
      // Where every read of the input is 0 (alpha 0, or a key of nothing),
      // so is the field: only the tiles that can read more are drawn.
      static const GLfloat kNone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      glClearBufferfv(GL_COLOR, 0, kNone);
      const TileGeometry tiles = TilesFor(frame.working);
      TileMapPass::DrawFlagged(frame, maskDownsample.uniforms, pass.textures, frame.inputTiles,
                               tiles.grid, 1, 1, tiles.uv);
    } else {
      TileMapPass::DrawWhole(maskDownsample.uniforms);
      draw();
    }
  }
  const struct {
    const RenderTarget& source;
    RenderTarget& target;
    float dir[2];
    float passIndex;
  } blurs[] = {
      {fields.rawA, fields.rawB, {frame.fieldTexel[0], 0.0f}, 0.0f},
      {fields.rawB, fields.rawA, {0.0f, frame.fieldTexel[1]}, 1.0f},
  };
  for (const auto& blur : blurs) {
    PassScope pass(blur.target, fieldBlur.shader.GetGLID());
    pass.textures.Bind(0, blur.source.Texture(), fieldBlur["src"]);
    glUniform2f(fieldBlur["dir"], blur.dir[0], blur.dir[1]);
    glUniform1f(fieldBlur["passIndex"], blur.passIndex);
    draw();
  }

  // Field temporal smoothing: the raw field into the other member of the
  // mask-field pair, following the previous field where the change is small.
  {
    PassScope pass(fields.mask.Next(), fieldSmooth.shader.GetGLID());
    pass.textures.Bind(0, fields.rawA.Texture(), fieldSmooth["curTex"]);
    pass.textures.Bind(1, fields.mask.Current().Texture(), fieldSmooth["prevTex"]);
    glUniform1f(fieldSmooth["amin"], FieldAmin(frame.params.edgeSmooth, frame.retention));
    glUniform1f(fieldSmooth["warm"], fields.mask.Warm());
    draw();
  }
  fields.mask.Advance();
}

}  // namespace fx
