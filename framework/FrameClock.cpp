/*
 * Turns host times and bar phases into bounded step lengths, and those lengths into per-frame
 * filter factors. Each clock remembers the value of its last call and compares the next one with
 * it, so the order of calls matters. The decay factors keep no state: they raise a per-1/60 s
 * value to the power 60 * dt.
 */
#include "framework/FrameClock.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {
constexpr float kDefaultInterval = 1.0f / 60.0f;
constexpr float kMinInterval = 1.0f / 240.0f;
constexpr float kMaxInterval = 1.0f / 15.0f;
constexpr double kMaxStateGap = 1.0;  // seconds

float ClampInterval(double d) {
  return std::clamp(static_cast<float>(d), kMinInterval, kMaxInterval);
}
}  // namespace

float BarCounter::Advance(float phase) {
  // From 0.98 to 0.02 the drop is 0.96 and a bar is added; a scrub from 0.6 back to 0.3 adds none.
  if (phase < previousPhase - 0.5f) bars += 1.0f;
  previousPhase = phase;
  return bars + phase;
}

float FrameInterval::Update(double hostTime) {
  const double prev = previousHostTime;
  // Written as "not usable" so a NaN host time also falls back to 1/60.
  const bool usable = prev >= 0.0 && hostTime > prev;
  interval = usable ? ClampInterval(hostTime - prev) : kDefaultInterval;
  previousHostTime = hostTime;
  return interval;
}

bool StateInterval::Update(double hostTime, bool targetsNew) {
  const double d = hostTime - previousHostTime;
  // The negated range also catches a NaN gap. A gap of exactly 0 is no reset and gives the minimum
  // interval.
  const bool reset = previousHostTime < 0.0 || !(d >= 0.0 && d <= kMaxStateGap) || targetsNew;
  interval = reset ? kDefaultInterval : ClampInterval(d);
  previousHostTime = hostTime;
  return reset;
}

float AdvanceDebrisTime(float debrisTime, float frameInterval) {
  return std::fmod(debrisTime + frameInterval, 4096.0f);
}

float Retention(float edgeSmooth, float dt) {
  return std::pow(std::max(0.0f, 0.9f * edgeSmooth), 60.0f * dt);
}

float StabiliserAmin(float k) { return 1.0f - k; }

float FieldAmin(float edgeSmooth, float k) { return edgeSmooth > 0.001f ? 1.0f - k : 1.0f; }

float MotionDecay(float motionDecay, float dt) {
  return std::pow(std::clamp(motionDecay, 0.0f, 0.999f), 60.0f * dt);
}

}  // namespace fx
