// Pre-pass, history, state and stabiliser sizes.
#include <gtest/gtest.h>

#include "framework/FXBase.h"
#include "framework/TargetSizes.h"

// Found by argument-dependent lookup, so failures print "WxH".
namespace fx {
static void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }
}  // namespace fx

namespace {

using fx::Size;

TEST(ReduceWithinBudget, Cases) {
  struct Case {
    int w0, h0;
    double budget;
    Size expected;
  };
  const Case cases[] = {
      {1920, 1080, 2073600.0, {1920, 1080}},   // exactly the budget: unchanged
      {3840, 2160, 2073600.0, {1920, 1080}},   // factor 1/sqrt(4) = 0.5
      {1921, 1080, 2073600.0, {1920, 1079}},   // just above: truncates
      {1000, 10, 100.0, {100, 8}},             // floor 8 on the short side
      {100, 100, 1.0, {8, 8}},
      {1280, 720, 1036800.0, {1280, 720}},
      {1920, 1080, 1036800.0, {1357, 763}},    // 1/sqrt(2)
      {8, 8, 4096.0, {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w0 << "x" << c.h0 << " within " << c.budget);
    EXPECT_EQ(fx::ReduceWithinBudget(c.w0, c.h0, c.budget), c.expected);
  }
}

// The same pre-pass values that the GlorpChoices test expects of the effect; the two must change
// together.
fx::PreSettings GlorpPre() {
  fx::PreSettings pre;
  pre.enabled = true;
  pre.scale = 0.5f;
  pre.pixelBudget = 2073600.0;
  return pre;
}

// The scale applies first, but a pass that would come out under 720 lines is raised to 720, or to
// the full working size when that has no more. The budget comes last.
TEST(PrePassSize, GelEffectSettings) {
  struct Case {
    Size working;
    Size expected;
  };
  // In the last row 2037 x 1018 is 2,073,666 pixels, 66 over the budget, so the reduction cuts a
  // pixel off each side.
  const Case cases[] = {
      {{1920, 1080}, {1280, 720}},   // 540 < 720: raised to 720
      {{3840, 2160}, {1920, 1080}},  // 1080 >= 720: scale 0.5 kept
      {{2560, 1440}, {1280, 720}},   // 1440 * 0.5 = 720 exactly
      {{800, 600}, {800, 600}},      // H' <= 720: full working size
      {{1067, 600}, {1067, 600}},
      {{1280, 720}, {1280, 720}},    // H' = 720 counts as "<= 720"
      {{1280, 721}, {1278, 720}},    // just above: s = 720 / 721
      {{16, 16}, {16, 16}},
      {{7680, 4320}, {1920, 1080}},  // 3840 x 2160 reduced within 2,073,600
      {{4073, 2036}, {2036, 1017}},  // 2036.5 -> 2037, 1018, reduced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.working.width << "x" << c.working.height);
    EXPECT_EQ(fx::PrePassSize(c.working, GlorpPre()), c.expected);
  }
}

TEST(PrePassSize, BudgetFloorAndFixedSize) {
  // The same object is changed step by step below, so each group of checks also depends on the
  // settings made before it.
  fx::PreSettings pre;  // defaults: scale 0.5, budget 1,036,800
  // Half size is 1920 x 1080, twice the default budget, so both sides shrink by 1/sqrt(2).
  EXPECT_EQ(fx::PrePassSize({3840, 2160}, pre), (Size{1357, 763}));
  EXPECT_EQ(fx::PrePassSize({1920, 1080}, pre), (Size{1280, 720}));

  // 1920 x 1080 is first raised to 1280 x 720, then reduced by sqrt(4096 / 921600) = 1/15 to 85.3
  // x 48. The budget may thus take the pass below 720 lines.
  pre.pixelBudget = 10.0;  // raised to 4096
  EXPECT_EQ(fx::PrePassSize({1920, 1080}, pre), (Size{85, 48}));

  pre.scale = 0.01f;  // tiny scale: the floors still hold
  // So large that the budget no longer plays a part in the checks that follow, up to the fixed
  // size.
  pre.pixelBudget = 1e12;
  EXPECT_EQ(fx::PrePassSize({8, 8}, pre), (Size{8, 8}));
  EXPECT_EQ(fx::PrePassSize({16, 600}, pre), (Size{16, 600}));

  pre.scale = 0.25f;  // 1440 * 0.25 = 360 < 720: s = 0.5
  EXPECT_EQ(fx::PrePassSize({2560, 1440}, pre), (Size{1280, 720}));

  // A fixed size replaces scale, 720-line rule and budget, and may be larger than the working
  // size, as with 16 x 16.
  pre.fixedWidth = 256;
  pre.fixedHeight = 64;
  EXPECT_EQ(fx::PrePassSize({3840, 2160}, pre), (Size{256, 64}));
  EXPECT_EQ(fx::PrePassSize({16, 16}, pre), (Size{256, 64}));
}

// History and state share one rule: scale, round, then reduce within 1920 x 1080 pixels, with 8 as
// the least side. The scale comes before the limit: 3840 x 2160 at 0.5 gives 1920 x 1080, where
// the other order would give 960 x 540.
TEST(ViewportTargets, HistoryAndState) {
  struct Case {
    int w, h;
    float scale;
    Size expected;
  };
  const Case cases[] = {
      {3840, 2160, 1.0f, {1920, 1080}},  // 8,294,400 reduced by 1/sqrt(4)
      {1920, 1080, 1.0f, {1920, 1080}},
      {1920, 1080, 0.5f, {960, 540}},
      {3840, 2160, 0.5f, {1920, 1080}},
      {1921, 1081, 0.5f, {961, 541}},    // halves round away
      {10, 10, 0.5f, {8, 8}},            // floor 8
      {0, 0, 1.0f, {8, 8}},
      {7680, 4320, 1.0f, {1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " scale " << c.scale);
    EXPECT_EQ(fx::HistorySize(c.w, c.h, c.scale), c.expected);
    EXPECT_EQ(fx::StateSize(c.w, c.h, c.scale), c.expected);
  }
}

// From a scale of 0.999 up, the hardware size is taken as it is, even above the working size.
// Below that each axis is capped by itself, so 4096 x 1024 within 3840 x 2160 becomes 3840 x 1024
// and its proportions change. The least side is 1 here, not 8.
TEST(StabiliserSize, Cases) {
  struct Case {
    int hw, hh;
    float s;
    Size working;
    Size expected;
  };
  const Case cases[] = {
      {1920, 1080, 1.0f, {1920, 1080}, {1920, 1080}},
      {2048, 2048, 1.0f, {1920, 1080}, {2048, 2048}},   // full scale: hardware size
      {7680, 4320, 0.5f, {3840, 2160}, {3840, 2160}},   // reduced: capped per axis
      {4096, 1024, 0.5f, {3840, 2160}, {3840, 1024}},
      {1000, 500, 0.5f, {3840, 2160}, {1000, 500}},
      {0, 0, 1.0f, {16, 16}, {1, 1}},                   // at least 1 x 1
      {-3, 0, 0.5f, {16, 16}, {1, 1}},
      {8000, 8000, 0.999f, {7992, 7992}, {8000, 8000}},  // 0.999 is not reduced
      {8000, 8000, 0.998f, {7984, 7984}, {7984, 7984}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hw << "x" << c.hh << " s " << c.s);
    EXPECT_EQ(fx::StabiliserSize(c.hw, c.hh, c.s, c.working), c.expected);
  }
}

}  // namespace
