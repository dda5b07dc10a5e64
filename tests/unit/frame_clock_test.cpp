// Framework clocks and filter factors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "framework/FrameClock.h"

namespace {

// Tests below compare with these by EXPECT_EQ, with no tolerance, so the clocks must return
// exactly these float values when they fall back or hit a limit.
constexpr float k60 = 1.0f / 60.0f;
constexpr float k240 = 1.0f / 240.0f;
constexpr float k15 = 1.0f / 15.0f;

// --- bar counter ---------------------------------------------------------------

TEST(BarCounter, PhaseSequences) {
  // Phases go in one per frame; beatClock is what Advance returns for each, the bars counted so
  // far plus the phase.
  struct Case {
    std::vector<float> phases;
    std::vector<float> beatClock;
  };
  // A bar is counted when the phase falls by more than 0.5 from one frame to the next: 0.9 to 0.1
  // falls by 0.8, so the clock goes on to 1.1. Smaller falls leave the count alone, and the clock
  // then steps back with the phase.
  const Case cases[] = {
      {{0.2f, 0.6f, 0.9f, 0.1f, 0.5f}, {0.2f, 0.6f, 0.9f, 1.1f, 1.5f}},
      {{0.9f, 0.45f}, {0.9f, 0.45f}},          // drop of 0.45: no bar
      {{0.6f, 0.2f}, {0.6f, 0.2f}},            // drop of 0.4: no bar
      {{1.0f, 0.5f}, {1.0f, 0.5f}},            // drop of exactly 0.5: no bar
      {{0.9f, 0.1f, 0.9f, 0.1f}, {0.9f, 1.1f, 1.9f, 2.1f}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    // A new counter for each case, since both the bar count and the last phase carry over between
    // calls.
    fx::BarCounter counter;
    for (size_t i = 0; i < c.phases.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "frame " << i << " phase " << c.phases[i]);
      EXPECT_FLOAT_EQ(counter.Advance(c.phases[i]), c.beatClock[i]);
    }
  }
}

// --- frame interval --------------------------------------------------------------

TEST(FrameInterval, FirstFrameAndHostTimeSteps) {
  struct Case {
    const char* what;
    double first;
    double second;
    float interval;
  };
  // A forward step is held between 1/240 and 1/15 s: 0.001 is raised to 1/240, 0.5 cut to 1/15,
  // and 0.04 lies between and stays. A step of zero or less is no usable measure and gives 1/60
  // instead of the lower limit. Differences are taken in double and then narrowed, which the exact
  // comparison relies on.
  const Case cases[] = {
      {"step 1/60", 10.0, 10.0 + 1.0 / 60.0, static_cast<float>(1.0 / 60.0)},
      {"step 0.001 -> 1/240", 10.0, 10.001, k240},
      {"step 0 -> 1/60", 10.0, 10.0, k60},
      {"step 0.5 -> 1/15", 10.0, 10.5, k15},
      {"decreasing -> 1/60", 10.0, 9.0, k60},
      {"step 0.04 kept", 1.0, 1.04, static_cast<float>(1.04 - 1.0)},
      {"prev 0 is usable", 0.0, 0.02, static_cast<float>(0.02)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::FrameInterval fi;
    EXPECT_EQ(fi.interval, k60);
    EXPECT_EQ(fi.Update(c.first), k60);  // no earlier time
    EXPECT_EQ(fi.Update(c.second), c.interval);
    EXPECT_EQ(fi.interval, c.interval);
    // The latest time is stored even when the step was limited or went backwards, so the next step
    // is measured from there.
    EXPECT_EQ(fi.previousHostTime, c.second);
  }
}

// The first call has no earlier time, and each later one sees a step of 0; both paths end at 1/60.
TEST(FrameInterval, HostThatNeverSendsTime) {
  fx::FrameInterval fi;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fi.Update(0.0), k60);
}

// After Restart the stored time is -1, which stands for no earlier time. The step from 1.01 to
// 1.02 would be in range, yet the answer is 1/60; measuring resumes one call later.
TEST(FrameInterval, RestartForgetsPreviousTime) {
  fx::FrameInterval fi;
  fi.Update(1.0);
  EXPECT_EQ(fi.Update(1.01), static_cast<float>(1.01 - 1.0));
  fi.Restart();
  EXPECT_EQ(fi.previousHostTime, -1.0);
  EXPECT_EQ(fi.Update(1.02), k60);
  EXPECT_EQ(fi.Update(1.03), static_cast<float>(1.03 - 1.02));
}

// The time before the NaN must not survive it: measured from 1.0, the call with 2.0 would be a
// step of 1 s and give 1/15, not 1/60.
TEST(FrameInterval, NanHostTimeFallsBackTo60) {
  fx::FrameInterval fi;
  fi.Update(1.0);
  EXPECT_EQ(fi.Update(std::numeric_limits<double>::quiet_NaN()), k60);
  EXPECT_EQ(fi.Update(2.0), k60);
  EXPECT_EQ(fi.Update(2.01), static_cast<float>(2.01 - 2.0));
}

// --- state interval ---------------------------------------------------------------

TEST(StateInterval, Steps) {
  struct Case {
    const char* what;
    double first;
    double second;
    bool targetsNew;
    float interval;
    // What Update returns: true when the caller's kept state has to start afresh.
    bool reset;
  };
  // Unlike FrameInterval, a zero step gives 1/240 and no reset. Going back in time, a step above 1
  // s or new targets give 1/60 and a reset; exactly 1 s is still only cut to 1/15.
  const Case cases[] = {
      {"step 0 -> 1/240", 5.0, 5.0, false, k240, false},
      {"step 2 s -> 1/60, reset", 5.0, 7.0, false, k60, true},
      {"step 0.5 -> 1/15", 5.0, 5.5, false, k15, false},
      {"step 1 s exactly -> 1/15", 5.0, 6.0, false, k15, false},
      {"step 0.02 kept", 5.0, 5.02, false, static_cast<float>(5.02 - 5.0), false},
      {"back in time -> reset", 5.0, 4.0, false, k60, true},
      {"new targets -> reset", 5.0, 5.02, true, k60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::StateInterval si;
    EXPECT_EQ(si.interval, k60);
    EXPECT_TRUE(si.Update(c.first, false));  // never run before
    EXPECT_EQ(si.interval, k60);
    EXPECT_EQ(si.Update(c.second, c.targetsNew), c.reset);
    EXPECT_EQ(si.interval, c.interval);
    EXPECT_EQ(si.previousHostTime, c.second);  // in every case
  }
}

// The step from 1.02 to 1.04 would normally pass without a reset, so the true result comes from
// Reset alone.
TEST(StateInterval, ResetMakesNextUpdateReset) {
  fx::StateInterval si;
  si.Update(1.0, true);
  EXPECT_FALSE(si.Update(1.02, false));
  si.Reset();
  EXPECT_EQ(si.previousHostTime, -1.0);
  EXPECT_TRUE(si.Update(1.04, false));
  EXPECT_EQ(si.interval, k60);
}

// --- debris time -------------------------------------------------------------------

TEST(DebrisTime, AdvancesAndWraps) {
  struct Case {
    float time;
    float interval;
    float expected;
  };
  // The time wraps at 4096, and reaching it exactly already gives 0: 4095 + 1 becomes 0.
  const Case cases[] = {
      {0.0f, k60, k60},
      {1.0f, 0.25f, 1.25f},
      {4095.9f, 0.2f, std::fmod(4095.9f + 0.2f, 4096.0f)},
      {4095.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(fx::AdvanceDebrisTime(c.time, c.interval), c.expected);
  }
  // Checks the wrap without fmod, which the expected value above uses itself.
  EXPECT_LT(fx::AdvanceDebrisTime(4095.9f, 0.2f), 1.0f);
}

// --- retention and amin --------------------------------------------------------------

TEST(Retention, EdgeSmoothAndFrameRate) {
  struct Case {
    float edgeSmooth;
    float dt;
    float k;
    float stabiliserAmin;
    float fieldAmin;
  };
  // The factor is 0.9 times the edge value, raised to the power dt * 60: 0.8 gives 0.72 at 1/60 s,
  // 0.72 squared = 0.5184 at 1/30 s. Each amin is 1 minus that, except that the field's is exactly
  // 1 for edge values up to 0.001. Negative input counts as 0, since a negative base with a
  // fractional power would be NaN.
  const Case cases[] = {
      {0.8f, 1.0f / 60.0f, 0.72f, 0.28f, 0.28f},
      {0.8f, 1.0f / 30.0f, 0.5184f, 0.4816f, 0.4816f},
      {1.0f, 1.0f / 60.0f, 0.9f, 0.1f, 0.1f},
      {0.0f, 1.0f / 60.0f, 0.0f, 1.0f, 1.0f},
      {0.001f, 1.0f / 60.0f, 0.0009f, 0.9991f, 1.0f},  // at the threshold: field passes
      {0.002f, 1.0f / 60.0f, 0.0018f, 0.9982f, 0.9982f},
      {0.8f, 1.0f / 240.0f, std::pow(0.72f, 0.25f), 1.0f - std::pow(0.72f, 0.25f),
       1.0f - std::pow(0.72f, 0.25f)},
      {-0.5f, 1.0f / 60.0f, 0.0f, 1.0f, 1.0f},  // out of range: no NaN
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Edge_Smooth " << c.edgeSmooth << " dt " << c.dt);
    const float k = fx::Retention(c.edgeSmooth, c.dt);
    EXPECT_NEAR(k, c.k, 1e-6f);
    EXPECT_NEAR(fx::StabiliserAmin(k), c.stabiliserAmin, 1e-6f);
    EXPECT_NEAR(fx::FieldAmin(c.edgeSmooth, k), c.fieldAmin, 1e-6f);
  }
}

// --- motion decay -----------------------------------------------------------------

TEST(MotionDecay, ClampedAndFrameRateIndependent) {
  struct Case {
    float decay;
    float dt;
    float expected;
  };
  // The limit applies before the power for the frame time: 5 becomes 0.999 and then, at 1/30 s,
  // 0.999 squared = 0.998001. Limiting afterwards would give 0.999.
  const Case cases[] = {
      {0.92f, 1.0f / 60.0f, 0.92f},
      {0.92f, 1.0f / 30.0f, 0.92f * 0.92f},
      {0.0f, 1.0f / 60.0f, 0.0f},     // no trail
      {1.0f, 1.0f / 60.0f, 0.999f},   // above 0.999 behaves as 0.999
      {5.0f, 1.0f / 30.0f, 0.999f * 0.999f},
      {-0.3f, 1.0f / 60.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "decay " << c.decay << " dt " << c.dt);
    EXPECT_NEAR(fx::MotionDecay(c.decay, c.dt), c.expected, 1e-6f);
  }
}

}  // namespace
