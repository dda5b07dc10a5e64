// The framework's parameters as one frame sees them: read by name once at the
// start of the frame into typed values that every pass is handed. Each value's
// initialiser is its parameter's default, and the value a frame falls back to
// when the effect has no such parameter (an effect with its own motion
// parameters, one without Studio 3D).
#pragma once
#include <optional>

#include "ffgl/FFGLPluginManager.h"

namespace fx {

// "Mask_Source": what says where the performer is.
enum class MaskSource { Alpha = 0, LumaKey = 1 };
// "Scope": the performer only, or the whole picture.
enum class Scope { FullFrame = 0, Person = 1 };

struct FrameParams {
  float motionMode = 0.0f;  // "Motion_Mode": 0 "No Motion", 1 "Motion"
  float motion = 1.0f;      // "Motion"
  float motionSens = 0.6f;  // "Motion_Sens"
  float motionDecay = 0.92f;  // "Motion_Decay"
  float studio3D = 0.0f;    // "Studio_3D"
  float debris = 0.35f;     // "Debris"
  float collide = 1.0f;     // "Collide"
  float ground = 1.0f;      // "Ground"
  float material = 0.0f;    // "Material": 0 "None", 1 "Auto", then the materials
  float edgeSmooth = 0.8f;  // "Edge_Smooth"
  float inertia = 1.0f;     // "Inertia"
  Scope scope = Scope::Person;            // "Scope"
  MaskSource maskSource = MaskSource::Alpha;  // "Mask_Source"
  float lumaKey = 0.12f;    // "Luma_Key"
  float renderScale = 0.0f;  // "Render_Scale": 0 "Auto", 1 "Full", 2 "75%", 3 "50%"
  // "Delay": an effect's own parameter, the history interval when it has one.
  std::optional<float> delay;

  // The value the mask downsample is given: 0 alpha, 1 luma key, 2 full frame.
  float MaskMode() const {
    return scope == Scope::FullFrame ? 2.0f : static_cast<float>(maskSource);
  }
};

// Every parameter of `params` that exists, the defaults for the rest.
FrameParams ReadFrameParams(const CFFGLPluginManager& params);

}  // namespace fx
