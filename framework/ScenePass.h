// A pass that takes the main pass's picture as its scene and composites it,
// with what it adds, into the framebuffer bound on entry. The framework knows
// it only through this interface; the debris system is the one there is, and
// supplies MakeScenePass.
#pragma once
#include <memory>

#include "framework/FieldGroup.h"
#include "framework/FrameContext.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"
#include "framework/Settings.h"

namespace fx {

// What the scene pass reads from the framework.
struct SceneInputs {
  const FieldGroup& fields;
  const FrameworkSwitches& switches;
  int autoMaterial;
  float interval;  // this frame's
};

class ScenePass : public Pass {
 public:
  using Pass::Pass;

  // Whether this frame goes through the pass; makes what it needs first.
  virtual bool Prepare(const FrameContext& frame, const SceneInputs& in) = 0;
  // Where the main pass draws when Prepare said yes.
  virtual RenderTarget* Scene() = 0;
  virtual void Run(const FrameContext& frame, const SceneInputs& in) = 0;
};

std::unique_ptr<ScenePass> MakeScenePass(PassRegistry& registry);

}  // namespace fx
