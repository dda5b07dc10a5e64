// The displacement the body carries as one piece, for effects that move a
// pattern with the body (their text reads bodyInertia): three small draws
// after the physics step into the field group's body inertia targets.
#pragma once
#include "framework/FieldGroup.h"
#include "framework/FrameContext.h"
#include "framework/Pass.h"

namespace fx {

class BodyInertiaPass : public Pass {
 public:
  using Pass::Pass;

  bool Init();
  void Run(const FrameContext& frame, const FieldGroup& fields);

 private:
  Program reduce{*this, "body inertia blocks"};
  Program blur{*this, "body inertia blur"};
};

}  // namespace fx
