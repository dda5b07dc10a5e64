// Render scale, working resolution, field height, large-output flag.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/RenderScale.h"

// Found by argument-dependent lookup, so failures print "WxH".
namespace fx {
static void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }
}  // namespace fx

namespace {

using fx::Size;

// 2.5 must give 3, where rounding halves to even would give 2, and -2.5 must give -3, where
// floor(v + 0.5) would give -2.
TEST(RoundHalfAway, Halves) {
  struct Case {
    double v;
    int r;
  };
  const Case cases[] = {{0.5, 1},  {1.5, 2},   {2.5, 3},   {-0.5, -1}, {-2.5, -3},
                        {0.49, 0}, {2.49, 2},  {-2.49, -2}, {0.0, 0},  {853.33, 853}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(fx::RoundHalfAway(c.v), c.r);
  }
}

// The setting's values are option numbers, not factors: k50 is 3 and yields a scale of 0.5.
constexpr float kAuto = 0.0f;
constexpr float kFull = 1.0f;
constexpr float k75 = 2.0f;
constexpr float k50 = 3.0f;

// Auto aims at 8294400 pixels, which is 3840 x 2160, with the scale sqrt(8294400 / (w * h)). For
// 5120x2880 that is 0.75. For 4096x2304 it is 0.9375, which is not below 0.92, so the full size is
// kept.
TEST(RenderScale, SettingsAndAuto) {
  struct Case {
    const char* what;
    // When false, the test passes a null pointer instead of the value, which has to act like Auto.
    bool present;
    float value;
    int w, h;
    float s;
    // Each side times the scale, rounded half away from zero and at least 16: 1921 * 0.5 = 960.5
    // gives 961, and 20 * 0.5 = 10 gives 16.
    Size working;
  };
  const Case cases[] = {
      {"Auto 1920x1080", true, kAuto, 1920, 1080, 1.0f, {1920, 1080}},
      {"Auto 3840x2160", true, kAuto, 3840, 2160, 1.0f, {3840, 2160}},
      {"Auto 4096x2160", true, kAuto, 4096, 2160, 1.0f, {4096, 2160}},
      {"Auto 4096x2304", true, kAuto, 4096, 2304, 1.0f, {4096, 2304}},
      {"Auto 4480x2520", true, kAuto, 4480, 2520, 0.857142866f, {3840, 2160}},
      {"Auto 5120x2880", true, kAuto, 5120, 2880, 0.75f, {3840, 2160}},
      {"Auto 7680x4320", true, kAuto, 7680, 4320, 0.5f, {3840, 2160}},
      {"Auto 6000x3000", true, kAuto, 6000, 3000, 0.678822517f, {4073, 2036}},
      {"Auto 1x1", true, kAuto, 1, 1, 1.0f, {16, 16}},
      {"Auto 0x0", true, kAuto, 0, 0, 1.0f, {16, 16}},
      {"absent = Auto 0x0", false, 0.0f, 0, 0, 1.0f, {16, 16}},
      {"absent = Auto 7680x4320", false, 0.0f, 7680, 4320, 0.5f, {3840, 2160}},
      {"absent = Auto 1920x1080", false, 0.0f, 1920, 1080, 1.0f, {1920, 1080}},
      {"Full 8000x8000", true, kFull, 8000, 8000, 1.0f, {8000, 8000}},
      {"75% 1920x1080", true, k75, 1920, 1080, 0.75f, {1440, 810}},
      {"50% 1920x1080", true, k50, 1920, 1080, 0.5f, {960, 540}},
      {"50% 20x20", true, k50, 20, 20, 0.5f, {16, 16}},
      {"50% 1921x1081 rounds halves up", true, k50, 1921, 1081, 0.5f, {961, 541}},
      {"0.4 counts as Auto", true, 0.4f, 7680, 4320, 0.5f, {3840, 2160}},
      {"0.6 counts as Full", true, 0.6f, 7680, 4320, 1.0f, {7680, 4320}},
      {"2.5 rounds to 3 (50%)", true, 2.5f, 1920, 1080, 0.5f, {960, 540}},
      {"out of range 7 counts as Auto", true, 7.0f, 7680, 4320, 0.5f, {3840, 2160}},
      {"negative counts as Auto", true, -1.0f, 7680, 4320, 0.5f, {3840, 2160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float s = fx::RenderScale(c.present ? &c.value : nullptr, c.w, c.h);
    // Compared exactly, so a change in the precision or order of the calculation can fail here.
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(fx::WorkingResolution(c.w, c.h, s), c.working);
  }
}

TEST(RenderScale, AutoThreshold) {
  // The 0.92 test is made on the double a = sqrt(8294400 / P): 9,799,621
  // pixels give a = 0.92000004 (full size), 9,799,622 give a = 0.91999999
  // (8294400 / 0.92^2 = 9,799,621.9), which as a float is 0.92f.
  EXPECT_EQ(fx::RenderScale(nullptr, 9799621, 1), 1.0f);
  // One pixel more switches the result. Compared with 0.92f after narrowing to float, this case
  // would still reach the threshold and return 1.
  EXPECT_EQ(fx::RenderScale(nullptr, 9799622, 1), 0.92f);
  EXPECT_EQ(fx::RenderScale(nullptr, 9799622, 1),
            static_cast<float>(std::sqrt(8294400.0 / 9799622.0)));
}

// The width is 480 and the height 480 * h / w, rounded and at least 16: 1080x1920 gives 853.33, so
// 853. Sides below 1 count as 1, which makes 0x0 a square and 480x0 one pixel tall before the
// minimum applies. Once the height would pass 2048, it stays there and the width becomes 2048 * w
// / h.
TEST(FieldSize, KitViewports) {
  struct Case {
    int w, h;
    int fieldWidth, fieldHeight;
  };
  const Case cases[] = {
      {1920, 1080, 480, 270}, {3840, 1080, 480, 135}, {1080, 1920, 480, 853},
      {8000, 100, 480, 16},   {0, 0, 480, 480},       {-5, -5, 480, 480},
      {480, 0, 480, 16},      {1000, 1001, 480, 480}, {1000, 1002, 480, 481},  // 480.48, 480.96
      {960, 1, 480, 16},      {1280, 720, 480, 270},  {1024, 3, 480, 16},
      {3, 1, 480, 160},       {2, 1, 480, 240},       {1920, 1081, 480, 270},  // 270.25
      {384, 1, 480, 16},      {48, 1, 480, 16},  // 10 < 16
      {64, 3, 480, 23},       // 22.5 -> 23 (half away)
      // Tall outputs: the height stops at 2048 and the width follows the
      // aspect, at least 16.
      {480, 2048, 480, 2048},  // 2048 exactly: still 480 wide
      {1080, 4608, 480, 2048},  // 2048.0
      {480, 2049, 480, 2048},  // 2049 tall -> 2048 x 479.77 -> 480
      {100, 1000, 205, 2048},  // 4800 tall -> 204.8 -> 205
      {31, 1080, 59, 2048},    // 58.78 -> 59
      {60, 1920, 64, 2048},    // 64 exactly
      {16, 4096, 16, 2048},    // 8 < 16
      {1, 100, 20, 2048},      // 20.48 -> 20
      {0, 1080, 16, 2048},     // 1 x 1080: 1.9 < 16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const fx::Size field = fx::FieldSize(c.w, c.h);
    EXPECT_EQ(field.width, c.fieldWidth);
    EXPECT_EQ(field.height, c.fieldHeight);
  }
}

// The limit itself is not large: 2000 x 2000 stays below the flag and 2000 x 2001, with 4,002,000
// pixels, sets it.
TEST(LargeOutput, StrictlyAboveFourMillion) {
  struct Case {
    Size working;
    bool large;
  };
  // 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits and look small, so the product needs a
  // wider type.
  const Case cases[] = {
      {{2000, 2000}, false},  // exactly 4,000,000
      {{2000, 2001}, true},   {{3840, 2160}, true},   {{1920, 1080}, false},
      {{16, 16}, false},      {{4073, 2036}, true},   {{65536, 65536}, true},  // no int overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.working.width << "x" << c.working.height);
    EXPECT_EQ(fx::IsLargeOutput(c.working), c.large);
  }
}

}  // namespace
