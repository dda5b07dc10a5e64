// What the effect's own programs (main pass, pre-pass, state) read besides
// their input, from the passes that made it this frame.
#pragma once
#include "framework/FieldGroup.h"
#include "framework/FrameContext.h"
#include "framework/PassScope.h"
#include "framework/UniformTable.h"

namespace fx {

class PrePass;
class StatePass;
class StaticPass;

struct FrameTextures {
  const FieldGroup* fields = nullptr;
  bool motion = false;              // the motion field exists
  const RenderTarget* bodyInertia = nullptr;  // null when the effect does not read it
  const StatePass* state = nullptr;  // null when the effect has no state
  const PrePass* pre = nullptr;      // null when the effect has no pre-pass
  const StaticPass* statics = nullptr;  // null when the effect has no static layer
};

// Binds the mask, motion, physics and body inertia fields and the static
// layer, and optionally the state and the pre-pass, each on its unit
// (SamplerUnits.h).
void BindFrameworkTextures(const FrameContext& frame, const FrameTextures& from,
                           const UniformTable& u, TextureUnits& textures, bool withState,
                           bool withPre);

}  // namespace fx
