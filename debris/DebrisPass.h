// The debris system as the framework's scene pass: readiness, four
// simulation draws, the atlas update, the tile map and the render that
// composites the pieces with the effect into the host's framebuffer.
#pragma once
#include "debris/DebrisState.h"
#include "framework/ScenePass.h"
#include "framework/Settings.h"

namespace fx {

class DebrisPass : public ScenePass {
 public:
  DebrisPass(PassRegistry& registry, const EffectSetup& effectSetup)
      : ScenePass(registry), setup(effectSetup) {}

  std::vector<const char*> MaterialNames() const override;
  bool Prepare(const FrameContext& frame, const SceneInputs& in) override;
  RenderTarget* Scene() override { return debris.scene.Target(); }
  void Run(const FrameContext& frame, const SceneInputs& in) override;

  const DebrisState& State() const { return debris; }

 private:
  bool Ready(const FrameContext& frame);
  void ReleaseTargets() override { debris.Release(); }

  const EffectSetup& setup;
  DebrisState debris{*this};
  int debrisRow = -1;  // material row of this frame, -1 when debris is off
};

}  // namespace fx
