// The motion field: frame-to-frame luma change at the field size, with a
// diffusing, fading trail.
#pragma once
#include "framework/FieldGroup.h"
#include "framework/FrameContext.h"
#include "framework/Pass.h"

namespace fx {

class MotionPass : public Pass {
 public:
  using Pass::Pass;

  bool Init();
  void Run(const FrameContext& frame, FieldGroup& fields, float interval);

 private:
  Program motion{*this, "motion"};
};

}  // namespace fx
