// The mask field: where the performer is, at 480 texels wide. Downsample to a
// coverage mask with luma, a separable blur into a small and a large blur,
// then the field temporal smoothing into the current mask field.
#pragma once
#include "framework/FieldGroup.h"
#include "framework/FrameContext.h"
#include "framework/Pass.h"

namespace fx {

class MaskFieldPass : public Pass {
 public:
  using Pass::Pass;

  // The programs are built in two slots of the fixed build order.
  void Init(BuildQueue& queue) override;
  void Run(const FrameContext& frame, FieldGroup& fields);

 private:
  Program maskDownsample{*this, "mask downsample"};
  Program fieldBlur{*this, "separable field blur"};
  Program fieldSmooth{*this, "field temporal smoothing"};
};

}  // namespace fx
