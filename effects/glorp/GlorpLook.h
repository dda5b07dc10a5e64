// The numbers of glorp.glsl that decide where it draws nothing (see
// fx::LookConstant): the shader reads them as #defines, the tile rules of
// Glorp.cpp are derived from them.
#pragma once
#include "framework/LookConstants.h"

namespace glorp {

// The main pass returns transparent black where the mask, the creep and the
// drips are all below GLORP_EMPTY and the large blur below GLORP_RIM_FROM;
// the pre-pass its far value where the mask is below GLORP_EMPTY and the
// large blur below GLORP_PRE_FROM.
inline constexpr fx::LookConstant kEmpty{"GLORP_EMPTY", 0.002f};
inline constexpr fx::LookConstant kRimFrom{"GLORP_RIM_FROM", 0.25f};
inline constexpr fx::LookConstant kPreFrom{"GLORP_PRE_FROM", 0.04f};
// The creep starts where the small blur plus a noise (fbm - 0.5) x
// GLORP_CREEP_NOISE passes GLORP_CREEP_FROM.
inline constexpr fx::LookConstant kCreepFrom{"GLORP_CREEP_FROM", 0.3f};
inline constexpr fx::LookConstant kCreepNoise{"GLORP_CREEP_NOISE", 0.3f};
// A drip hangs up to Drip x GLORP_DRIP_LENGTH uv below a mask of
// GLORP_DRIP_HANG or more.
inline constexpr fx::LookConstant kDripLength{"GLORP_DRIP_LENGTH", 0.14f};
inline constexpr fx::LookConstant kDripHang{"GLORP_DRIP_HANG", 0.5f};
// The rim tube's inset and lumps: lumpy x ((fbm - 0.5) x coarse +
// (noise - 0.5) x fine).
inline constexpr fx::LookConstant kRimInset{"GLORP_RIM_INSET", 0.35f};
inline constexpr fx::LookConstant kRimLumpy{"GLORP_RIM_LUMPY", 0.9f};
inline constexpr fx::LookConstant kRimLumpCoarse{"GLORP_RIM_LUMP_COARSE", 1.2f};
inline constexpr fx::LookConstant kRimLumpFine{"GLORP_RIM_LUMP_FINE", 0.25f};
// The veins' contact shadow is the vein noise read this far from the pixel,
// in vein coordinates over Vein_Scale (aspect units): the pre-pass also runs
// where the body reads it from.
inline constexpr fx::LookConstant kShadowX{"GLORP_SHADOW_X", 0.06f};
inline constexpr fx::LookConstant kShadowY{"GLORP_SHADOW_Y", -0.08f};

inline constexpr fx::LookConstant kAll[] = {kEmpty,       kRimFrom,  kPreFrom,   kCreepFrom,
                                            kCreepNoise,  kDripLength, kDripHang, kRimInset,
                                            kRimLumpy,    kRimLumpCoarse, kRimLumpFine,
                                            kShadowX,     kShadowY};

}  // namespace glorp
