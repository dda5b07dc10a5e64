// The state passes of effects that call EnableState: the effect's memory, a
// pair of targets its state text updates a set number of times per frame.
#pragma once
#include <string>

#include "framework/FrameClock.h"
#include "framework/FrameContext.h"
#include "framework/FrameTextures.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"
#include "framework/Settings.h"

namespace fx {

class StatePass : public KitPass {
 public:
  StatePass(PassRegistry& registry, const StateSettings& settings, const std::string& stateText)
      : KitPass(registry, "state"), state(settings), text(stateText) {}

  void Init(BuildQueue& queue) override { Queue(queue, BuildSlot::State, state.enabled, text); }
  void Run(const FrameContext& frame, const FrameTextures& from, const ffglqs::Plugin& plugin);
  const PingPong& Targets() const { return stateTargets; }
  float Interval() const { return stateInterval.interval; }

 private:
  void ReleaseTargets() override;

  const StateSettings& state;
  const std::string& text;
  PingPong stateTargets;
  StateInterval stateInterval;
};

}  // namespace fx
