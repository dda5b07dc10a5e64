// Kit clock: `time`, `deltaTime` and `frame`.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "ffgl/KitClock.h"

namespace {

using ffglqs::KitClock;

TEST(KitClock, DemoClockFollowsHostTime) {
  struct Step {
    double hostTime;
    float time;
    float delta;
  };
  const Step steps[] = {
      {10.0, 10.0f, 0.25f},           // first step from 0 is capped at 0.25
      {10.02, 10.02f, 10.02f - 10.0f},  // difference taken in float
      {9.0, 9.0f, 0.0f},              // going back: 0
      {4100.5, 4.5f, 0.0f},           // wraps at 4096, 4.5 - 9 < 0: 0
  };
  KitClock clock;
  // This stamp and the fixed wall time passed below are there to be ignored: with the switch on,
  // only the host time counts.
  clock.creationStampNs = 123;
  int frame = 0;
  // One clock runs through all steps, so each delta depends on the step before it and the order of
  // the list matters.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.hostTime);
    clock.Update(true, 999999999999, s.hostTime);
    EXPECT_EQ(clock.frame, ++frame);
    EXPECT_EQ(clock.time, s.time);
    EXPECT_EQ(clock.delta, s.delta);
    EXPECT_EQ(clock.previousTime, s.time);
  }
}

TEST(KitClock, DemoClockDeltaCases) {
  struct Case {
    double previous;
    double now;
    float delta;
  };
  // The delta is held between 0 and 0.25. Expected values subtract floats, as 1.1f - 1.0f differs
  // from 0.1f and the comparison is exact.
  const Case cases[] = {
      {1.0, 1.25, 0.25f},   // exactly 0.25 is kept
      {1.0, 1.5, 0.25f},    // above: capped
      {1.0, 1.1, 1.1f - 1.0f},
      {1.0, 1.0, 0.0f},     // no change
      {-1.0, -0.9, -0.9f - -1.0f},  // negative host times
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    KitClock clock;
    // Only sets the previous time; its own delta, measured from 0, is not checked.
    clock.Update(true, 0, c.previous);
    clock.Update(true, 0, c.now);
    EXPECT_EQ(clock.delta, c.delta);
  }
}

// The wrap keeps the sign, so -4100.5 becomes -4.5 and not 4091.5. Measured from the initial 0
// that is a step back, hence delta 0.
TEST(KitClock, DemoClockNegativeHostTimeKeepsSign) {
  KitClock clock;
  clock.Update(true, 0, -4100.5);
  EXPECT_EQ(clock.time, -4.5f);
  EXPECT_EQ(clock.delta, 0.0f);
}

// A difference with NaN is NaN, and the limits must turn it into 0 instead of letting it through.
TEST(KitClock, DemoClockNanGivesZeroDelta) {
  KitClock clock;
  clock.Update(true, 0, 1.0);
  clock.Update(true, 0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(clock.delta, 0.0f);
}

TEST(KitClock, FirstFrameWithoutSwitchIsSecondsSinceCreation) {
  struct Case {
    int64_t sinceCreationNs;
    float seconds;
  };
  const Case cases[] = {
      {0, 0.0f},
      {1500000000, 1.5f},
      {16666667, static_cast<float>(16666667) / 1000000.0f / 1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sinceCreationNs);
    KitClock clock;
    // With a stamp this large the subtraction has to happen in integers: a double near 1.7e18 can
    // only hold steps of 256 ns, so 16666667 would be lost to rounding.
    clock.creationStampNs = 1700000000000000000;
    clock.Update(false, clock.creationStampNs + c.sinceCreationNs, 42.0);
    EXPECT_EQ(clock.frame, 1);
    EXPECT_EQ(clock.time, c.seconds);
    // The previous time starts at 0, so the first delta equals the whole time since creation,
    // without the 0.25 limit.
    EXPECT_EQ(clock.delta, c.seconds);
  }
}

TEST(KitClock, WallClockDeltaIsUnclamped) {
  KitClock clock;
  clock.creationStampNs = 0;
  clock.Update(false, 1000000000, 0.0);   // 1 s
  clock.Update(false, 3000000000, 0.0);   // 3 s: delta 2, not capped
  EXPECT_EQ(clock.frame, 2);
  EXPECT_EQ(clock.time, 3.0f);
  EXPECT_EQ(clock.delta, 2.0f);
  clock.Update(false, 2500000000, 0.0);   // wall clock went back: negative delta
  EXPECT_EQ(clock.delta, -0.5f);
}

// The environment changes between the two calls, and the answer has to stay that of the first one.
TEST(KitClock, DemoSwitchIsReadOnce) {
  const bool first = ffglqs::DemoClockSwitch();
  if (first)
    unsetenv("FX_DEMO_CLOCK");
  else
    setenv("FX_DEMO_CLOCK", "", 1);
  EXPECT_EQ(ffglqs::DemoClockSwitch(), first);
  // The environment belongs to the whole process, so the variable is set or removed again to agree
  // with the first answer before other tests run.
  if (first)
    setenv("FX_DEMO_CLOCK", "1", 1);
  else
    unsetenv("FX_DEMO_CLOCK");
}

}  // namespace
