// The effect's main pass, into the host's framebuffer or a target of the
// working resolution, and the upscale of that target into the host's.
#pragma once
#include "ffgl/FFGLShader.h"
#include "framework/EffectHooks.h"
#include "framework/FrameContext.h"
#include "framework/FrameTextures.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"
#include "framework/Settings.h"
#include "framework/TargetPool.h"
#include "framework/UniformTable.h"

namespace fx {

class HistoryPass;
class StabiliserPass;
class TileMapPass;

// What the main pass reads from the passes before it.
struct MainInputs {
  const FrameTextures& textures;
  const StabiliserPass& stabiliser;
  const HistoryPass& history;
  const TileMapPass& tiles;
  bool clearTarget = true;  // false: a target is drawn as it is (the scene pass's)
};

class MainPass : public Pass {
 public:
  // The effect's program is the kit's, built with the effect.
  MainPass(PassRegistry& registry, const FrameworkSwitches& effectSwitches,
           const ffglex::FFGLShader& kitProgram)
      : Pass(registry), switches(effectSwitches), program(kitProgram) {}

  // Reads the effect program's uniform table.
  void Init(BuildQueue& queue) override;
  // The working-resolution target below full render scale, or null for the
  // framebuffer bound on entry.
  RenderTarget* ChooseTarget(const FrameContext& frame);
  // With a target it is cleared (unless the inputs say not) and drawn;
  // otherwise the framebuffer bound on entry is.
  void Run(const FrameContext& frame, RenderTarget* target, const MainInputs& in,
           EffectHooks& effect);
  // Draws `source` over the framebuffer bound on entry.
  void RunUpscale(const FrameContext& frame, const RenderTarget& source);

  const PoolHandle& WorkingTarget() const { return workingTarget; }

 private:
  void ReleaseTargets() override;

  const FrameworkSwitches& switches;
  const ffglex::FFGLShader& program;
  UniformTable mainUniforms;
  Program copy{*this, "copy"};  // built on first use
  PoolHandle workingTarget;
};

}  // namespace fx
