// The state passes of effects that call EnableState.
#include "framework/StatePass.h"

#include "framework/TargetSizes.h"

namespace fx {

void StatePass::ReleaseTargets() {
  KitPass::ReleaseTargets();
  stateTargets.Release();
  stateInterval.Reset();
}

void StatePass::Run(const FrameContext& frame, const FrameTextures& from,
                    const ffglqs::Plugin& plugin) {
  if (!state.enabled) return;
  const Size want = StateSize(frame.viewport[2], frame.viewport[3], state.scale);
  const RenderTarget& first = stateTargets.target[0];
  bool fresh = false;
  if (want != Size{first.Width(), first.Height()} || !first.Exists()) {
    // When Make fails the pair is released, so the BothExist check below ends the pass, and the
    // next run tries again.
    if (stateTargets.Make(want.width, want.height, GL_RGBA16F))
      fresh = true;
    else
      stateTargets.Release();
  }
  // Updated before the check for the targets, so the interval is also kept up on frames where they
  // could not be made.
  const bool reset = stateInterval.Update(frame.hostTime, fresh);
  if (!stateTargets.BothExist()) return;
  if (reset) stateTargets.Clear();

  for (int i = 0; i < state.iterations; ++i) {
    PassScope pass(stateTargets.Next(), program.shader.GetGLID());
    const UniformTable& u = program.uniforms;
    kit.Upload(plugin, static_cast<float>(frame.viewport[2]),
                    static_cast<float>(frame.viewport[3]));
    glUniform1i(u["stateIter"], i);
    pass.textures.Bind(units::kInput, frame.frameInput, u);
    glUniform2f(u["maxUV"], frame.maxUV[0], frame.maxUV[1]);
    BindFrameworkTextures(frame, from, u, pass.textures, /*withState=*/true, /*withPre=*/true);
    frame.Quad().Draw();
    // Flips the pair after each draw, so the next iteration draws into the other target. An odd
    // count, such as 3, leaves current on the other index than it began.
    stateTargets.current ^= 1;
  }
}

}  // namespace fx
