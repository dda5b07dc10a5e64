// Copies of past frames for effects that call EnableHistory.
#include "framework/HistoryPass.h"

#include <algorithm>

#include "framework/TargetSizes.h"
#include "fxshaders.h"

namespace fx {

void HistoryPass::Init(BuildQueue& queue) {
  if (history.count > 0)
    queue.Add(BuildSlot::History, [this] { return builder.Build(historyCopy, fxglsl::history_copy); });
}

void HistoryPass::ReleaseTargets() {
  for (RenderTarget& slot : historySlots) slot.Release();
  historySize = Size{};
  historyWrite = 0;
  lastCapture = -1.0;
}

void HistoryPass::Run(const FrameContext& frame) {
  if (history.count <= 0) return;
  // Must not exceed four, the size of historySlots and slotTime.
  const int count = history.count;
  const Size want = HistorySize(frame.viewport[2], frame.viewport[3], history.scale);
  bool fresh = false;
  if (want != historySize || !historySlots[0].Exists()) {
    for (RenderTarget& slot : historySlots) slot.Release();
    historySize = want;
    fresh = true;
    for (int i = 0; i < count; ++i) {
      if (!historySlots[i].Make(want.width, want.height, GL_RGBA8)) {
        // A zero size makes this Run and Bind skip the history, and it differs from the wanted
        // size next frame, so the slots are released and tried again.
        historySize = Size{};
        break;
      }
    }
  }
  const double t = frame.hostTime;
  const double gap = t - lastCapture;
  // Starts over on the first capture, when the host clock runs backwards, after a long pause, or
  // with new slots. A last capture at 10.0 and a time of 12.0 give a gap of 2.0, which is a reset.
  const bool reset = lastCapture < 0.0 || gap < 0.0 || gap > 1.5 || fresh;
  float interval = history.interval;
  if (frame.params.delay) interval = *frame.params.delay > 0.02f ? *frame.params.delay : 0.02f;
  if (historySize.width <= 0 || !(reset || gap >= interval)) return;

  auto capture = [&](int slot) {
    PassScope pass(historySlots[slot], historyCopy.shader.GetGLID());
    pass.textures.Bind(0, frame.frameInput, historyCopy["inputTexture"]);
    glUniform2f(historyCopy["maxUV"], frame.maxUV[0], frame.maxUV[1]);
    frame.Quad().Draw();
    slotTime[slot] = t;
  };
  if (reset) {
    // Filling every slot with the current input means Bind never shows an undrawn texture or a
    // frame from before the jump.
    for (int i = 0; i < count; ++i) capture(i);
    historyWrite = 0;
  } else {
    // Once the ring is going, historyWrite points at the oldest slot, which is the one to
    // overwrite.
    capture(historyWrite);
    historyWrite = (historyWrite + 1) % count;
  }
  lastCapture = t;
}

void HistoryPass::Bind(const FrameContext& frame, const UniformTable& u,
                       TextureUnits& textures) const {
  if (history.count <= 0 || historySize.width <= 0) return;
  const int count = history.count;
  float ages[4];
  for (int i = 0; i < 4; ++i) {
    // Walks back from the newest slot; the added count keeps a negative remainder in range. With
    // count 3 and historyWrite 1, the four units get slots 0, 2, 1 and 1, so units beyond count
    // repeat the oldest.
    const int slot = ((historyWrite - 1 - std::min(i, count - 1)) % count + count) % count;
    textures.Bind(units::kEcho[i], historySlots[slot].Texture(), u);
    ages[i] = static_cast<float>(std::max(0.0, frame.hostTime - slotTime[slot]));
  }
  glUniform4f(u["echoAge"], ages[0], ages[1], ages[2], ages[3]);
  glUniform1i(u["echoCount"], count);
}

}  // namespace fx
