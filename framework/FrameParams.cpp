#include "framework/FrameParams.h"

namespace fx {

namespace {

struct FloatParam {
  const char* name;
  float FrameParams::*value;
};

constexpr FloatParam kFloatParams[] = {
    {"Motion_Mode", &FrameParams::motionMode}, {"Motion", &FrameParams::motion},
    {"Motion_Sens", &FrameParams::motionSens}, {"Motion_Decay", &FrameParams::motionDecay},
    {"Studio_3D", &FrameParams::studio3D},     {"Debris", &FrameParams::debris},
    {"Collide", &FrameParams::collide},        {"Ground", &FrameParams::ground},
    {"Material", &FrameParams::material},      {"Edge_Smooth", &FrameParams::edgeSmooth},
    {"Inertia", &FrameParams::inertia},        {"Luma_Key", &FrameParams::lumaKey},
    {"Render_Scale", &FrameParams::renderScale},
};

}  // namespace

FrameParams ReadFrameParams(const CFFGLPluginManager& params) {
  FrameParams frame;
  for (const FloatParam& p : kFloatParams)
    if (const ffglqs::Param* found = params.FindParam(p.name)) frame.*p.value = found->GetValue();
  if (const ffglqs::Param* scope = params.FindParam("Scope"))
    frame.scope = scope->GetValue() < 0.5f ? Scope::FullFrame : Scope::Person;
  if (const ffglqs::Param* source = params.FindParam("Mask_Source"))
    frame.maskSource = source->GetValue() >= 0.5f ? MaskSource::LumaKey : MaskSource::Alpha;
  if (const ffglqs::Param* delay = params.FindParam("Delay")) frame.delay = delay->GetValue();
  return frame;
}

}  // namespace fx
