// Numbers of the look that decide how far from the performer a pass can draw.
// Each is declared once, here for the shared library or beside an effect for
// its own text: the GLSL reads it as a #define written from the declaration,
// and the tile rules derive their reaches from the same value, so a change to
// one changes both.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace fx {

struct LookConstant {
  const char* name;  // the #define's name
  float value;
};

// "#define NAME VALUE\n" per constant, VALUE printed so that GLSL reads back
// the same float.
std::string LookDefines(const LookConstant* constants, size_t count);
template <size_t N>
std::string LookDefines(const LookConstant (&constants)[N]) {
  return LookDefines(constants, N);
}

// A pass's GLSL with `definitions` right after its #version line.
std::string AfterVersion(std::string_view text, const std::string& definitions);

// The shared library's: the rim tube follows the large blur's level
// FX_RIM_CENTRE + FX_RIM_CENTRE_PER_INSET x inset with a half width of
// FX_RIM_HALF_WIDTH + FX_RIM_HALF_WIDTH_PER_WIDTH x width (blur units); the
// generic inertia moves every read of the main pass by at most
// FX_INERTIA_SHIFT uv per unit of Inertia.
namespace library {
inline constexpr LookConstant kRimCentre{"FX_RIM_CENTRE", 0.5f};
inline constexpr LookConstant kRimCentrePerInset{"FX_RIM_CENTRE_PER_INSET", 0.2f};
inline constexpr LookConstant kRimHalfWidth{"FX_RIM_HALF_WIDTH", 0.05f};
inline constexpr LookConstant kRimHalfWidthPerWidth{"FX_RIM_HALF_WIDTH_PER_WIDTH", 0.14f};
inline constexpr LookConstant kInertiaShift{"FX_INERTIA_SHIFT", 0.02f};
inline constexpr LookConstant kAll[] = {kRimCentre, kRimCentrePerInset, kRimHalfWidth,
                                        kRimHalfWidthPerWidth, kInertiaShift};
}  // namespace library

}  // namespace fx
