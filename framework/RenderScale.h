// Render scale and the sizes that follow from the viewport. Plain arithmetic,
// no GL, so the exact float/double behaviour that decides sizes (e.g.
// s = 0.857142866f at 4480 x 2520) can be unit-tested.
#pragma once
#include "framework/Size.h"

namespace fx {

// Width of the analysis fields; their height follows the viewport's aspect.
constexpr int kFieldWidth = 480;
// The longest side an analysis field may have. Outputs taller than about
// 1 x 4.3 (vertical LED strips) would ask for fields taller than a texture
// may be; their fields keep the aspect at this height and grow narrower
// instead. Every ordinary shape stays within it and keeps its 480-wide field.
constexpr int kMaxFieldSide = 2048;

// The one rounding rule for sizes: nearest, halves away from zero.
int RoundHalfAway(double v);

// The labels of "Render_Scale".
enum class RenderScaleChoice { Auto = 0, Full = 1, ThreeQuarters = 2, Half = 3 };

// The choice a "Render_Scale" value stands for: "Auto" for any value that
// rounds to neither 1, 2 nor 3.
RenderScaleChoice RenderScaleChoiceOf(float renderScaleValue);

// Render scale s from the "Render_Scale" choice and the host viewport w x h.
float RenderScale(RenderScaleChoice choice, int w, int h);
// The same from the value; null when the parameter does not exist, which
// counts as "Auto".
float RenderScale(const float* renderScaleValue, int w, int h);

// W' x H' = viewport x s; the product is taken in single precision on purpose
// (it decides e.g. 4073 x 2036 at 6000 x 3000), and never below 16.
Size WorkingResolution(int w, int h, float s);

// Analysis field size for a kit viewport: kFieldWidth wide with the height
// from the aspect, at least 16; when that height passes kMaxFieldSide, the
// height is kMaxFieldSide and the width follows the aspect (at least 16).
// A 0 kit viewport counts as 1 x 1 so the division is always defined.
Size FieldSize(int kitWidth, int kitHeight);

// Whether the working size is above 4,000,000 pixels (product in double, so no
// int overflow). The caller still ANDs the generic inertia switch.
bool IsLargeOutput(Size working);

}  // namespace fx
