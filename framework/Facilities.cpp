// Optional facilities an effect switches on: copies of past frames, the
// pre-pass and the state passes.
#include <algorithm>

#include "framework/FXBase.h"
#include "framework/TargetSizes.h"

namespace fx {

// Keeps the last few input frames in a ring of slots, writing one slot whenever the interval has
// passed, or all of them on a reset.
void FXBase::RunHistoryCapture(const FrameContext& frame) {
  if (history.count <= 0) return;
  const int count = history.count;
  const Size want = HistorySize(frame.viewport[2], frame.viewport[3], history.scale);
  bool fresh = false;
  if (want != historySize || !historySlots[0].Exists()) {
    for (RenderTarget& slot : historySlots) slot.Release();
    historySize = want;
    fresh = true;
    for (int i = 0; i < count; ++i) {
      if (!historySlots[i].Make(want.width, want.height, GL_RGBA8)) {
        // The zero size makes the check below return without drawing, and it no longer matches a
        // non-zero wanted size, so the next frame tries the allocation again.
        historySize = Size{};
        break;
      }
    }
  }
  const double t = frame.hostTime;
  const double gap = t - lastCapture;
  // Old frames are dropped on the first capture, when host time runs backwards, after a long pause
  // or with new targets. With the last capture at 8.0 and t at 10.0, the gap of 2.0 exceeds 1.5
  // and resets.
  const bool reset = lastCapture < 0.0 || gap < 0.0 || gap > 1.5 || fresh;
  float interval = history.interval;
  // A Delay parameter overrides the configured interval, with a floor of 0.02 seconds, so Delay 0
  // gives 0.02.
  if (const ffglqs::Param* delay = FindParam("Delay"))
    interval = delay->GetValue() > 0.02f ? delay->GetValue() : 0.02f;
  if (historySize.width <= 0 || !(reset || gap >= interval)) return;

  auto capture = [&](int slot) {
    PassScope pass(historySlots[slot], historyCopy.shader.GetGLID());
    pass.textures.Bind(0, frame.frameInput, historyCopy["inputTexture"]);
    glUniform2f(historyCopy["maxUV"], frame.maxUV[0], frame.maxUV[1]);
    GetQuad().Draw();
    slotTime[slot] = t;
  };
  if (reset) {
    // Filling each slot with the current frame keeps undefined or outdated pixels from being read
    // as history.
    for (int i = 0; i < count; ++i) capture(i);
    historyWrite = 0;
  } else {
    capture(historyWrite);
    // With a count of 3 the writes go to 0, 1, 2, 0, so after the step historyWrite points at the
    // oldest slot.
    historyWrite = (historyWrite + 1) % count;
  }
  // Overshoot is not carried over: with an interval of 0.1 and frames 0.06 apart, captures fall
  // 0.12 apart.
  lastCapture = t;
}

void FXBase::RunPrePass(const FrameContext& frame) {
  if (!pre.enabled) return;
  const Size want = PrePassSize(frame.working, pre);
  if (want != Size{preTarget.Width(), preTarget.Height()} || !preTarget.Exists()) {
    const GLenum format = pre.fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
    if (!preTarget.Make(want.width, want.height, format)) return;
  }
  if (preTarget.Width() < 1) return;

  PassScope pass(preTarget, preProgram.shader.GetGLID());
  // The resolution uniform receives the working size, not the size of this target; preTexel
  // carries the latter.
  preKit.Upload(*this, static_cast<float>(frame.working.width),
                static_cast<float>(frame.working.height));
  pass.textures.Bind(0, frame.frameInput, preProgram["inputTexture"]);
  glUniform2f(preProgram["maxUV"], frame.maxUV[0], frame.maxUV[1]);
  glUniform2f(preProgram["preTexel"], 1.0f / static_cast<float>(preTarget.Width()),
              1.0f / static_cast<float>(preTarget.Height()));
  BindFrameworkTextures(frame, preProgram.uniforms, pass.textures, /*withState=*/false,
                        /*withPre=*/false);
  if (frame.tiled) {
    // The tiles the pre-pass leaves out hold its empty value.
    const float* empty = tileRules.preEmpty;
    glClearBufferfv(GL_COLOR, 0, empty);
    DrawTiles(preProgram.uniforms, pass.textures, /*mode=*/1, /*channel=*/1);
  } else {
    // Uniforms persist in a program, so the tile mode of an earlier tiled frame has to be undone
    // before the plain quad is drawn.
    DrawWhole(preProgram.uniforms);
    GetQuad().Draw();
  }
}

void FXBase::RunStatePasses(const FrameContext& frame) {
  if (!state.enabled) return;
  const Size want = StateSize(frame.viewport[2], frame.viewport[3], state.scale);
  const RenderTarget& first = stateTargets.target[0];
  bool fresh = false;
  if (want != Size{first.Width(), first.Height()} || !first.Exists()) {
    if (stateTargets.Make(want.width, want.height, GL_RGBA16F))
      fresh = true;
    else
      stateTargets.Release();
  }
  const bool reset = stateInterval.Update(frame.hostTime, fresh);
  if (!stateTargets.BothExist()) return;
  // These passes feed on their own output, so a reset must wipe both targets or old state would
  // carry on.
  if (reset) stateTargets.Clear();

  for (int i = 0; i < state.iterations; ++i) {
    PassScope pass(stateTargets.Next(), stateProgram.shader.GetGLID());
    const UniformTable& u = stateProgram.uniforms;
    stateKit.Upload(*this, static_cast<float>(frame.viewport[2]),
                    static_cast<float>(frame.viewport[3]));
    glUniform1i(u["stateIter"], i);
    pass.textures.Bind(0, frame.frameInput, u["inputTexture"]);
    glUniform2f(u["maxUV"], frame.maxUV[0], frame.maxUV[1]);
    BindFrameworkTextures(frame, u, pass.textures, /*withState=*/true, /*withPre=*/true);
    GetQuad().Draw();
    // Flipped after the draw, so the next iteration continues from the target just written.
    // Starting at 0, three iterations leave current at 1.
    stateTargets.current ^= 1;
  }
}

}  // namespace fx
