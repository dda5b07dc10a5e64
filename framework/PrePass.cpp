// The pre-pass of effects that call EnablePre.
#include "framework/PrePass.h"

#include "framework/TargetSizes.h"
#include "framework/TileMapPass.h"

namespace fx {

void PrePass::ReleaseTargets() {
  KitPass::ReleaseTargets();
  preTarget.Release();
}

void PrePass::Run(const FrameContext& frame, const FrameTextures& from, const TileMapPass& tiles,
                  const ffglqs::Plugin& plugin) {
  if (!pre.enabled) return;
  const Size want = PrePassSize(frame.working, pre);
  // The target is kept between calls and remade only when the wanted size changes. A failed Make
  // leaves it at 0 x 0, so the pass is skipped and tried again on the next run.
  if (want != Size{preTarget.Width(), preTarget.Height()} || !preTarget.Exists()) {
    const GLenum format = pre.fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
    if (!preTarget.Make(want.width, want.height, format)) return;
  }
  if (preTarget.Width() < 1) return;

  PassScope pass(preTarget, program.shader.GetGLID());
  // The kit gets the working size, not this smaller target's; the target's own size reaches the
  // shader through preTexel. The scope above must come first, since glUniform calls write to the
  // program in use.
  kit.Upload(plugin, static_cast<float>(frame.working.width),
                static_cast<float>(frame.working.height));
  pass.textures.Bind(units::kInput, frame.frameInput, program.uniforms);
  glUniform2f(program["maxUV"], frame.maxUV[0], frame.maxUV[1]);
  glUniform2f(program["preTexel"], 1.0f / static_cast<float>(preTarget.Width()),
              1.0f / static_cast<float>(preTarget.Height()));
  // The pre texture is this pass's own target, and GL leaves reading a texture while drawing into
  // it undefined.
  BindFrameworkTextures(frame, from, program.uniforms, pass.textures, /*withState=*/false,
                        /*withPre=*/false);
  if (frame.tiled) {
    // The tiles the pre-pass leaves out hold its empty value.
    const float* empty = tiles.Rules().preEmpty;
    // The clear fills the whole target, so it has to come before the live tiles are drawn.
    glClearBufferfv(GL_COLOR, 0, empty);
    tiles.DrawTiles(frame, program.uniforms, pass.textures, /*mode=*/1, /*channel=*/1);
  } else {
    TileMapPass::DrawWhole(program.uniforms);
    frame.Quad().Draw();
  }
}

}  // namespace fx
