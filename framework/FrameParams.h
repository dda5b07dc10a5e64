// The framework's parameters as one frame sees them: read by name once at the
// start of the frame into typed values that every pass is handed. Each value's
// initialiser is its parameter's default, and the value a frame falls back to
// when the effect has no such parameter (an effect with its own motion
// parameters, one without Studio 3D).
#pragma once
#include <array>
#include <optional>

#include "ffgl/FFGLPluginManager.h"
#include "framework/RenderScale.h"

namespace fx {

// "Mask_Source": what says where the performer is.
enum class MaskSource { Alpha = 0, LumaKey = 1 };
// "Scope": the performer only, or the whole picture.
enum class Scope { FullFrame = 0, Person = 1 };
// "Motion_Mode".
enum class MotionMode { NoMotion = 0, Motion = 1 };

struct FrameParams {
  MotionMode motionMode = MotionMode::NoMotion;  // "Motion_Mode"
  float motion = 1.0f;      // "Motion"
  float motionSens = 0.6f;  // "Motion_Sens"
  float motionDecay = 0.92f;  // "Motion_Decay"
  float studio3D = 0.0f;    // "Studio_3D"
  float debris = 0.35f;     // "Debris"
  float collide = 1.0f;     // "Collide"
  float ground = 1.0f;      // "Ground"
  int material = 0;         // "Material": 0 "None", 1 "Auto", then the materials
  float edgeSmooth = 0.8f;  // "Edge_Smooth"
  float inertia = 1.0f;     // "Inertia"
  Scope scope = Scope::Person;            // "Scope"
  MaskSource maskSource = MaskSource::Alpha;  // "Mask_Source"
  float lumaKey = 0.12f;    // "Luma_Key"
  RenderScaleChoice renderScale = RenderScaleChoice::Auto;  // "Render_Scale"
  // "Delay": an effect's own parameter, the history interval when it has one.
  std::optional<float> delay;
  // The effect's own parameters, by their index in the order it added them
  // (an effect names its indices beside its parameter declarations).
  static constexpr int kMaxOwn = 32;
  std::array<float, kMaxOwn> own{};
  float Own(int index) const { return own[static_cast<size_t>(index)]; }

  // The value the mask downsample is given: 0 alpha, 1 luma key, 2 full frame.
  float MaskMode() const {
    return scope == Scope::FullFrame ? 2.0f : static_cast<float>(maskSource);
  }
};

// Every parameter of `params` that exists, the defaults for the rest; the
// first `ownCount` parameters are the effect's own.
FrameParams ReadFrameParams(const CFFGLPluginManager& params, int ownCount);

}  // namespace fx
