// The motion field: frame-to-frame luma change at the field size, with a
// diffusing, fading trail.
#pragma once
#include "framework/FieldGroup.h"
#include "framework/FrameContext.h"
#include "framework/Pass.h"
#include "framework/Settings.h"

namespace fx {

class MotionPass : public Pass {
 public:
  MotionPass(PassRegistry& registry, const FrameworkSwitches& effectSwitches)
      : Pass(registry), switches(effectSwitches) {}

  // Both only with motion analysis.
  void Init(BuildQueue& queue) override;
  void Run(const FrameContext& frame, FieldGroup& fields, float interval);

 private:
  const FrameworkSwitches& switches;
  Program motion{*this, "motion"};
};

}  // namespace fx
