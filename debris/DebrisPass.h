// The debris system as the framework's scene pass: readiness, four
// simulation draws, the atlas update, the tile map and the render that
// composites the pieces with the effect into the host's framebuffer.
#pragma once
#include "debris/DebrisState.h"
#include "framework/FXBase.h"
#include "framework/ScenePass.h"

namespace fx {

class DebrisPass : public ScenePass {
 public:
  using ScenePass::ScenePass;

  bool Prepare(const FrameContext& frame, const SceneInputs& in) override;
  RenderTarget* Scene() override { return debris.scene.Target(); }
  void Run(const FrameContext& frame, const SceneInputs& in) override;

  const DebrisState& State() const { return debris; }

 private:
  bool Ready(const FrameContext& frame);
  void ReleaseTargets() override { debris.Release(); }

  DebrisState debris{*this};
  int debrisRow = -1;  // material row of this frame, -1 when debris is off
};

// The debris of an effect (for tests).
const DebrisState& DebrisOf(const FXBase& effect);

}  // namespace fx
