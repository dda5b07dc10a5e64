// The displacement the body carries as one piece, for effects that move a
// pattern with the body (they switch it on with EnableBodyInertia): four
// small draws after the physics step.
#pragma once
#include "framework/FieldGroup.h"
#include "framework/FrameContext.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"
#include "framework/Settings.h"

namespace fx {

// Block sums of the spring's displacement weighted by the soft mask, then a
// Gaussian across and down the blocks. The last target holds, per texel, the
// weighted displacement, the weights and the Gaussian's weight inside the
// picture; readers divide (bodyInertiaD). Each step sums along one axis
// only, and the first, the only one at the field's size, spans several rows
// of tiles: a software rasteriser shades a small target on one thread.
struct BodyInertiaTargets {
  static constexpr int kBlock = 16;      // field texels per side of a block
  static constexpr float kSigma = 0.3f;  // the Gaussian, in picture heights
  RenderTarget rows;    // summed along rows: one texel per block across, every row
  RenderTarget blocks;  // and down the columns: one texel per block
  RenderTarget across;  // blurred along rows, half as many columns
  RenderTarget body;    // and down the columns, half as many rows
  Size field;           // the field size they were made for
  bool Make(Size fieldSize);
  void Release();
};

class BodyInertiaPass : public Pass {
 public:
  BodyInertiaPass(PassRegistry& registry, const FrameworkSwitches& effectSwitches)
      : Pass(registry), switches(effectSwitches) {}

  void Init(BuildQueue& queue) override;
  void Run(const FrameContext& frame, const FieldGroup& fields);
  void FieldsRemade() override { targets.Release(); }

  // The field the effect's programs read, null when the effect does not.
  const RenderTarget* Field() const { return switches.bodyInertia ? &targets.body : nullptr; }
  const BodyInertiaTargets& Targets() const { return targets; }

 private:
  void ReleaseTargets() override { targets.Release(); }

  const FrameworkSwitches& switches;
  Program reduce{*this, "body inertia blocks"};
  Program blur{*this, "body inertia blur"};
  BodyInertiaTargets targets;
};

}  // namespace fx
