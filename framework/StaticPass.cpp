// The static layer of effects that call EnableStatic.
#include "framework/StaticPass.h"

#include "framework/PassScope.h"
#include "framework/TileMapPass.h"

namespace fx {

void StaticPass::ReleaseTargets() {
  KitPass::ReleaseTargets();
  target.Release();
}

void StaticPass::Run(const FrameContext& frame, const ffglqs::Plugin& plugin) {
  if (!statics.enabled || !program.Ready()) return;
  const Size want = frame.working;
  if (target.Exists() && want == Size{target.Width(), target.Height()}) return;
  if (!target.Make(want.width, want.height, kFormat)) return;

  PassScope pass(target, program.shader.GetGLID());
  // The layer covers the working picture: uv runs over [0, 1] and the aspect
  // is the working size's, as in the main pass.
  kit.Upload(plugin, static_cast<float>(want.width), static_cast<float>(want.height));
  glUniform2f(program["maxUV"], 1.0f, 1.0f);
  TileMapPass::DrawWhole(program.uniforms);
  frame.Quad().Draw();
  ++drawings;
}

}  // namespace fx
