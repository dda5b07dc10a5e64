// A pass that takes the main pass's picture as its scene and composites it,
// with what it adds, into the framebuffer bound on entry. The framework knows
// it only through this interface; the debris system is the one there is, and
// supplies MakeScenePass.
#pragma once
#include <memory>
#include <vector>

#include "framework/FieldGroup.h"
#include "framework/FrameContext.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"
#include "framework/Settings.h"
#include "framework/TileMapPass.h"

namespace fx {

// What the scene pass reads from the frame.
struct SceneInputs {
  const FieldGroup& fields;
  float interval;  // this frame's
  const TileMapPass& tiles;  // where the main pass drew, when FrameContext::tiled
};

class ScenePass : public Pass {
 public:
  using Pass::Pass;

  // The labels of the Material control past "None" and "Auto": the scene
  // pass's materials, in the order their rows are numbered.
  virtual std::vector<const char*> MaterialNames() const = 0;
  // Whether this frame goes through the pass; makes what it needs first.
  virtual bool Prepare(const FrameContext& frame, const SceneInputs& in) = 0;
  // Where the main pass draws when Prepare said yes. It is not cleared: the
  // main pass draws its live tiles into it (FrameContext::tiled) or every
  // pixel, and the scene pass makes what it reads elsewhere itself.
  virtual RenderTarget* Scene() = 0;
  virtual void Run(const FrameContext& frame, const SceneInputs& in) = 0;
};

std::unique_ptr<ScenePass> MakeScenePass(PassRegistry& registry, const EffectSetup& setup);

}  // namespace fx
