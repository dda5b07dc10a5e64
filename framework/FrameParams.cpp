/*
 * Takes a snapshot of the plugin's parameters for one frame. Plain floats are copied through a
 * table of names and member pointers, while choices are thresholded or rounded into typed values.
 * Each lookup is by name, and a name that is not found leaves the field untouched.
 */
#include "framework/FrameParams.h"

#include <algorithm>

namespace fx {

namespace {

struct FloatParam {
  const char* name;
  float FrameParams::*value;
};

// A new plain float needs only a row here; one that needs converting gets its own lookup in
// ReadFrameParams.
constexpr FloatParam kFloatParams[] = {
    {"Motion", &FrameParams::motion},
    {"Motion_Sens", &FrameParams::motionSens}, {"Motion_Decay", &FrameParams::motionDecay},
    {"Studio_3D", &FrameParams::studio3D},     {"Debris", &FrameParams::debris},
    {"Collide", &FrameParams::collide},        {"Ground", &FrameParams::ground},
    {"Edge_Smooth", &FrameParams::edgeSmooth},
    {"Inertia", &FrameParams::inertia},        {"Luma_Key", &FrameParams::lumaKey},
};

}  // namespace

FrameParams ReadFrameParams(const CFFGLPluginManager& params, int ownCount) {
  FrameParams frame;
  const auto& all = params.GetParams();
  // The negative check comes before the cast, which would turn -1 into a huge count. With 50
  // parameters, an ownCount of 40 is cut to kMaxOwn, 32.
  const size_t own = std::min({static_cast<size_t>(std::max(ownCount, 0)), all.size(),
                               static_cast<size_t>(FrameParams::kMaxOwn)});
  for (size_t i = 0; i < own; ++i) frame.own[i] = all[i]->GetValue();
  for (const FloatParam& p : kFloatParams)
    if (const ffglqs::Param* found = params.FindParam(p.name)) frame.*p.value = found->GetValue();
  if (const ffglqs::Param* mode = params.FindParam("Motion_Mode"))
    frame.motionMode = mode->GetValue() > 0.5f ? MotionMode::Motion : MotionMode::NoMotion;
  if (const ffglqs::Param* material = params.FindParam("Material"))
    frame.material = RoundHalfAway(material->GetValue());
  if (const ffglqs::Param* scale = params.FindParam("Render_Scale"))
    frame.renderScale = RenderScaleChoiceOf(scale->GetValue());
  if (const ffglqs::Param* scope = params.FindParam("Scope"))
    frame.scope = scope->GetValue() < 0.5f ? Scope::FullFrame : Scope::Person;
  if (const ffglqs::Param* source = params.FindParam("Mask_Source"))
    frame.maskSource = source->GetValue() >= 0.5f ? MaskSource::LumaKey : MaskSource::Alpha;
  // Stays empty without the parameter, so a delay of 0 differs from none.
  if (const ffglqs::Param* delay = params.FindParam("Delay")) frame.delay = delay->GetValue();
  return frame;
}

}  // namespace fx
