// Body physics: optical-flow velocity and a damped inertial spring per field
// texel, the skip of the tiles far from the body, and for very large outputs
// the once-per-frame inertia low-pass.
#pragma once
#include <string>

#include "framework/FieldGroup.h"
#include "framework/FrameContext.h"
#include "framework/LookConstants.h"
#include "framework/Pass.h"
#include "framework/Settings.h"

namespace fx {

// How far the step reads around the texel it writes, declared once: the
// step's GLSL reads them as #defines written from here, and the skip's reach
// follows from the same values. The Lucas-Kanade window has
// FX_PHYS_WINDOW_HALF taps each side, FX_PHYS_WINDOW_SPACING texels apart;
// the velocities it averages lie on a ring of FX_PHYS_NEIGHBOUR_RADIUS
// texels.
namespace physics_step {
inline constexpr LookConstant kWindowHalf{"FX_PHYS_WINDOW_HALF", 2.0f};
inline constexpr LookConstant kWindowSpacing{"FX_PHYS_WINDOW_SPACING", 1.5f};
inline constexpr LookConstant kNeighbourRadius{"FX_PHYS_NEIGHBOUR_RADIUS", 2.5f};
inline constexpr LookConstant kAll[] = {kWindowHalf, kWindowSpacing, kNeighbourRadius};
}  // namespace physics_step

// The step's program text: the GLSL with the declarations above.
std::string PhysicsStepText();

class PhysicsPass : public Pass {
 public:
  PhysicsPass(PassRegistry& registry, const FrameworkSwitches& effectSwitches)
      : Pass(registry), switches(effectSwitches) {}

  // The programs are built in two slots of the fixed build order; the
  // low-pass only with generic inertia.
  void Init(BuildQueue& queue) override;
  void Run(const FrameContext& frame, FieldGroup& fields, float interval);
  // The physics targets were remade: what the skip knew of them is gone.
  void FieldsRemade() override { ForgetRuns(); }

  // Off: every texel of the step is stepped, for comparisons. On by default.
  void SetSkip(bool on) { skipping = on; }
  const RenderTarget& TileFlags() const { return tileFlags; }
  // The map of the tiles the step last ran on for the physics target
  // `current`; an empty target when it did not skip.
  const RenderTarget& TileRuns(int current) const {
    static const RenderTarget kNone;
    const int last = runsOf[current];
    return last >= 0 ? tileRuns[last] : kNone;
  }

 private:
  // Flags the field tiles where the step reads anything but zero, and in
  // *runs which map of tileRuns holds the tiles it runs on.
  bool FlagTiles(const FrameContext& frame, const FieldGroup& fields, int* runs);
  void ReleaseTargets() override;
  void ForgetRuns() { runsOf[0] = runsOf[1] = -1; }

  const FrameworkSwitches& switches;
  Program physicsSignal{*this, "body physics signal"};
  Program physics{*this, "body physics"};
  Program inertiaLowpass{*this, "inertia low-pass"};
  // Built on first use.
  Program physicsTiles{*this, "body physics tiles"};
  Program physicsTileSpread{*this, "body physics tile spread"};
  Program physicsSkip{*this, "body physics skip"};

  bool skipping = true;  // the step skips the tiles it leaves at zero
  RenderTarget tileFlags;  // per field tile: r the step reads a value other than 0
  // Per field tile: r the step runs (a flagged tile is near). Three maps:
  // the one each physics target was last stepped with, and this step's.
  RenderTarget tileRuns[3];
  int runsOf[2] = {-1, -1};  // per physics target; -1: not known
};

}  // namespace fx
