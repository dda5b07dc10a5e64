// Copies of past frames for effects that call EnableHistory: up to four
// slots, captured at the effect's interval (or its "Delay" parameter).
#pragma once
#include "framework/FrameContext.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"
#include "framework/Settings.h"

namespace fx {

class HistoryPass : public Pass {
 public:
  HistoryPass(PassRegistry& registry, const HistorySettings& settings)
      : Pass(registry), history(settings) {}

  void Init(BuildQueue& queue) override;
  void Run(const FrameContext& frame);
  // The slots newest first on their units (units::kEcho), with their ages,
  // for the main pass.
  void Bind(const FrameContext& frame, const UniformTable& u, TextureUnits& textures) const;

 private:
  void ReleaseTargets() override;

  const HistorySettings& history;
  Program historyCopy{*this, "input copy for history capture"};
  RenderTarget historySlots[4];
  Size historySize;
  int historyWrite = 0;
  double lastCapture = -1.0;
  double slotTime[4] = {0.0, 0.0, 0.0, 0.0};
};

}  // namespace fx
