// The texture unit of every sampler the framework binds in the effect's own
// programs (main pass, pre-pass, state passes), declared once: the passes
// bind through this table, and a test checks that each sampler the shared
// library declares has its row and holds its unit after a frame. The fixed
// passes' own samplers are numbered in each pass, from 0.
#pragma once
#include "ffgl/FFGLLoader.h"

namespace fx {

struct SamplerUnit {
  const char* sampler;  // the uniform's name
  GLuint unit;
};

namespace units {
inline constexpr SamplerUnit kInput{"inputTexture", 0};
inline constexpr SamplerUnit kMaskField{"maskField", 1};
inline constexpr SamplerUnit kStatic{"staticTex", 2};
inline constexpr SamplerUnit kMotionField{"motionField", 3};
inline constexpr SamplerUnit kPre{"preTex", 4};
inline constexpr SamplerUnit kPhysField{"physField", 5};
inline constexpr SamplerUnit kReveal{"revealField", 6};
inline constexpr SamplerUnit kBodyInertia{"bodyInertiaField", 7};
inline constexpr SamplerUnit kState{"stateTex", 8};
// Past frames, newest first.
inline constexpr SamplerUnit kEcho[4] = {
    {"echoTex0", 9}, {"echoTex1", 10}, {"echoTex2", 11}, {"echoTex3", 12}};
inline constexpr SamplerUnit kTiles{"fxTiles", 14};
inline constexpr SamplerUnit kInertia{"inertiaField", 15};

inline constexpr SamplerUnit kAll[] = {
    kInput,   kMaskField, kStatic,  kMotionField, kPre,     kPhysField, kReveal,  kBodyInertia,
    kState,   kEcho[0],   kEcho[1], kEcho[2],     kEcho[3], kTiles,     kInertia};
}  // namespace units

}  // namespace fx
