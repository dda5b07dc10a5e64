// The framework's own clocks and the frame-rate independent filter factors
// built on them. They run on the host's time,
// not the kit clock, so a host that scrubs or pauses gets sane, bounded steps.
#pragma once

namespace fx {

// Bars elapsed, for `beatClock`. The host only sends a 0..1 bar phase, so a
// wrap is inferred from a drop of more than half a bar.
struct BarCounter {
  float bars = 0.0f;
  float previousPhase = 0.0f;

  // Once per frame, before any pass binds it; returns beatClock = bars + phase.
  float Advance(float phase);
};

// Step used by the stabilisers, motion, physics and debris. Clamped so one
// stalled or tiny host step cannot blow up or freeze the filters.
struct FrameInterval {
  float interval = 1.0f / 60.0f;
  double previousHostTime = -1.0;  // -1: no usable earlier time

  // Once per frame with the host time; returns the new interval. No earlier
  // time, equal or decreasing (or NaN) host time gives 1/60.
  float Update(double hostTime);
  // When the field-size targets are (re)made: the next frame uses 1/60.
  void Restart() { previousHostTime = -1.0; }
};

// `stateDt` of the state facility. Unlike the frame interval, a
// gap too large to bridge (> 1 s), a time going back or new targets also
// mean the state must start over.
struct StateInterval {
  float interval = 1.0f / 60.0f;
  double previousHostTime = -1.0;  // -1: never

  // Returns true when the state must be reset (cleared); `interval` is then
  // 1/60. The previous time becomes `hostTime` in every case.
  bool Update(double hostTime, bool targetsNew);
  // Clean-up: the next update resets.
  void Reset() { previousHostTime = -1.0; }
};

// Debris `ptime`: wraps at 4096 s so the float keeps its precision.
float AdvanceDebrisTime(float debrisTime, float frameInterval);

// Fraction k of the previous value the stabilisers keep per frame:
// (0.9 * edgeSmooth)^(60 * dt), i.e. a fixed retention per 1/60 s whatever
// the frame rate. A negative edgeSmooth counts as 0 (no NaN from pow).
float Retention(float edgeSmooth, float dt);
// Minimum follow rate of the input stabiliser: 1 - k.
float StabiliserAmin(float k);
// Of the field smoothing: 1 - k, but 1 (pass-through) when Edge_Smooth is off.
float FieldAmin(float edgeSmooth, float k);

// Motion trail decay per frame: clamp(d, 0, 0.999)^(60 * dt); the cap keeps
// trails from never fading.
float MotionDecay(float motionDecay, float dt);

}  // namespace fx
