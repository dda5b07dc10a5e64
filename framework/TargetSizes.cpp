/*
 * Turns a viewport, working or texture size into the size of a render target by arithmetic alone,
 * with no state kept between calls. State and history sizes scale the viewport and then go through
 * ReduceWithinBudget, as does a pre-pass size that is not fixed. The stabiliser's size is only
 * clamped and skips the budget.
 */
#include "framework/TargetSizes.h"

#include <algorithm>
#include <cmath>

#include "framework/Settings.h"
#include "framework/RenderScale.h"

namespace fx {

namespace {
constexpr int kMinTarget = 8;
constexpr double kViewportTargetBudget = 2073600.0;  // 1920 x 1080
constexpr double kMinPreBudget = 4096.0;
constexpr float kPreHeightFloor = 720.0f;
constexpr float kReducedScale = 0.999f;

Size ViewportTargetSize(int viewportWidth, int viewportHeight, float scale) {
  const int w0 = std::max(kMinTarget, RoundHalfAway(static_cast<float>(viewportWidth) * scale));
  const int h0 = std::max(kMinTarget, RoundHalfAway(static_cast<float>(viewportHeight) * scale));
  return ReduceWithinBudget(w0, h0, kViewportTargetBudget);
}
}  // namespace

Size ReduceWithinBudget(int w0, int h0, double budget) {
  const double pixels = static_cast<double>(w0) * static_cast<double>(h0);
  if (!(pixels > budget)) return {w0, h0};
  // For 3840 x 2160 and a budget of 2,073,600 the ratio is 4, so f is 0.5 and the result 1920 x
  // 1080.
  const double f = 1.0 / std::sqrt(pixels / budget);
  return {std::max(kMinTarget, static_cast<int>(w0 * f)),
          std::max(kMinTarget, static_cast<int>(h0 * f))};
}

Size PrePassSize(Size working, const PreSettings& pre) {
  // Returned as given: neither the minimum of 8 nor the budget applies.
  if (pre.fixedWidth > 0) return {pre.fixedWidth, pre.fixedHeight};
  const float wp = static_cast<float>(working.width);
  const float hw = static_cast<float>(working.height);
  float s = pre.scale;
  float hp = hw * s;
  // At 1920 x 1080 with scale 0.5 the height would be 540, so s becomes 2/3 and the size 1280 x
  // 720 before the budget.
  if (hw > kPreHeightFloor && hp < kPreHeightFloor) {
    s = kPreHeightFloor / hw;
    hp = kPreHeightFloor;
  } else if (hw <= kPreHeightFloor && hp < hw) {
    s = 1.0f;
    hp = hw;
  }
  const int w0 = std::max(kMinTarget, RoundHalfAway(wp * s));
  const int h0 = std::max(kMinTarget, RoundHalfAway(hp));
  return ReduceWithinBudget(w0, h0, std::max(kMinPreBudget, pre.pixelBudget));
}

Size HistorySize(int viewportWidth, int viewportHeight, float scale) {
  return ViewportTargetSize(viewportWidth, viewportHeight, scale);
}

Size StateSize(int viewportWidth, int viewportHeight, float scale) {
  return ViewportTargetSize(viewportWidth, viewportHeight, scale);
}

Size StabiliserSize(int hardwareWidth, int hardwareHeight, float s, Size working) {
  Size size{std::max(1, hardwareWidth), std::max(1, hardwareHeight)};
  if (s < kReducedScale) {
    size.width = std::min(size.width, working.width);
    size.height = std::min(size.height, working.height);
  }
  return size;
}

}  // namespace fx
