/*
 * Turns the scale choice and the viewport into the pixel sizes used for rendering. A scale is
 * chosen first, then multiplied into the working size, whose area decides whether the output
 * counts as large. Analysis fields are sized separately, from the aspect alone.
 */
#include "framework/RenderScale.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {
constexpr double kAutoPixelBudget = 8294400.0;  // 3840 x 2160
constexpr double kAutoThreshold = 0.92;
constexpr int kMinWorking = 16;
constexpr int kMinFieldSide = 16;
constexpr double kLargeOutputPixels = 4000000.0;
}  // namespace

int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

RenderScaleChoice RenderScaleChoiceOf(float renderScaleValue) {
  const int option = RoundHalfAway(renderScaleValue);
  return option >= 1 && option <= 3 ? static_cast<RenderScaleChoice>(option)
                                    : RenderScaleChoice::Auto;
}

float RenderScale(const float* renderScaleValue, int w, int h) {
  return RenderScale(renderScaleValue ? RenderScaleChoiceOf(*renderScaleValue)
                                      : RenderScaleChoice::Auto,
                     w, h);
}

float RenderScale(RenderScaleChoice choice, int w, int h) {
  switch (choice) {
    case RenderScaleChoice::Full: return 1.0f;
    case RenderScaleChoice::ThreeQuarters: return 0.75f;
    case RenderScaleChoice::Half: return 0.5f;
    case RenderScaleChoice::Auto: break;
  }
  const double pixels = static_cast<double>(w) * static_cast<double>(h);
  // An empty viewport stops here, before its area becomes a divisor.
  if (pixels <= 1.0) return 1.0f;
  // The root spreads the area ratio over both sides: 4480 x 2520 gives sqrt(0.7347) = 0.857.
  // Results of 0.92 or more, up to about 9.8 million pixels, stay at full size.
  const double a = std::sqrt(kAutoPixelBudget / pixels);
  return a < kAutoThreshold ? static_cast<float>(a) : 1.0f;
}

Size WorkingResolution(int w, int h, float s) {
  const float ws = static_cast<float>(w) * s;
  const float hs = static_cast<float>(h) * s;
  return {std::max(kMinWorking, RoundHalfAway(ws)), std::max(kMinWorking, RoundHalfAway(hs))};
}

Size FieldSize(int kitWidth, int kitHeight) {
  const double w = std::max(1, kitWidth);
  const double h = std::max(1, kitHeight);
  const double height = kFieldWidth * h / w;
  // The extra half matches the rounding: 2048.4 still rounds to 2048. For 100 x 1000 the height
  // would be 4800, so the field becomes 205 x 2048.
  if (height < kMaxFieldSide + 0.5)
    return {kFieldWidth, std::max(kMinFieldSide, RoundHalfAway(height))};
  return {std::max(kMinFieldSide, RoundHalfAway(kMaxFieldSide * w / h)), kMaxFieldSide};
}

bool IsLargeOutput(Size working) {
  return static_cast<double>(working.width) * static_cast<double>(working.height) >
         kLargeOutputPixels;
}

}  // namespace fx
