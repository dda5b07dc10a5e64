// The full-resolution stage: the input stabiliser (alpha of the host's input
// smoothed over time) and, while the motion reveal is on, the motion-history
// pass that reads this and the previous stabilised frame.
#pragma once
#include "framework/FrameContext.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"

namespace fx {

class StabiliserPass : public Pass {
 public:
  using Pass::Pass;

  bool Init();
  // Points frame.frameInput at the stabilised input when the stage runs.
  void Run(FrameContext& frame, float interval);

  const PingPong& Stabilised() const { return stabilised; }
  const PingPong& Reveal() const { return reveal; }
  bool Active() const { return stageActive; }

 private:
  void RunMotionHistory(const FrameContext& frame, float interval);
  void ReleaseTargets() override;

  Program stabiliser{*this, "input stabiliser"};
  Program motionHistory{*this, "motion history"};  // built on first use
  PingPong stabilised;  // the input with its alpha edge smoothed over time
  PingPong reveal;      // motion history at the stabilised input's size
  bool stageActive = false;    // the stage ran last frame
  bool revealInStage = false;  // and ran the motion-history pass
};

}  // namespace fx
