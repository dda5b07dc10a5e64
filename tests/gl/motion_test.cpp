// The motion field and the reveal field inside whole frames, read back from
// their targets: the trail's decay per frame and per frame rate, no trail at
// Motion_Decay 0, no motion on the first two frames after the targets are
// made, and a motion field that maps only the visible part of a padded input.
//
// Most inputs are flat opaque greys, so every texel of both fields sees the
// same change and the same neighbours: the trail's spread to the neighbours
// then leaves it unchanged and only the decay acts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/EffectView.h"
#include "tests/gl/ProbeFixture.h"

namespace {

using gltest::Texel;
using gltest::TexelGrid;

// The motion field is half-float: 2.4e-4 below 0.5 and 4.9e-4 up to 1, and
// one frame's product is stored once.
constexpr double kMotionTolerance = 1e-3;
// The reveal field stores 16 bits; its tolerance stays that of an 8-bit
// picture, the finest step the reveal can show.
constexpr double kRevealTolerance = 1.0 / 255.0;

std::vector<uint8_t> Grey(int w, int h, uint8_t level) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, level);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  return px;
}

// The range of one channel over a whole field.
struct Range {
  double low = 1e9, high = -1e9;
};

Range ChannelRange(const TexelGrid& grid, int channel) {
  Range r;
  for (const Texel& t : grid.texels) {
    r.low = std::min(r.low, static_cast<double>(t[channel]));
    r.high = std::max(r.high, static_cast<double>(t[channel]));
  }
  return r;
}

// Both fields' history (r) and raw motion (g) as one frame leaves them.
struct Motion {
  Range history[2];  // motion field, reveal field
  Range raw[2];
};

// The reveal is on, so both the motion pass and the motion-history pass run.
class MotionTest : public gltest::ProbeTest {
 protected:
  std::unique_ptr<testfx::GenericInertiaProbe> MakeEffect(float motionDecay) {
    return MakeProbe({{"Motion_Mode", 1.0f}, {"Motion_Decay", motionDecay}});
  }

  Motion ShowGrey(fx::FXBase& effect, uint8_t level, double time, int w = kWidth) {
    Show(effect, Grey(w, kHeight, level), w, kHeight, time);
    Motion m;
    const TexelGrid fields[2] = {gltest::ReadTarget(fx::Inspect(effect).Fields().motion.Current()),
                                 gltest::ReadTarget(fx::Inspect(effect).Steps().stabiliser.Reveal().Current())};
    for (int i = 0; i < 2; ++i) {
      m.history[i] = ChannelRange(fields[i], 0);
      m.raw[i] = ChannelRange(fields[i], 1);
    }
    return m;
  }
};

const char* const kFieldName[2] = {"motion field", "reveal field"};
const double kTolerance[2] = {kMotionTolerance, kRevealTolerance};

struct DecayCase {
  const char* what;
  float motionDecay;
  double fps;
  double perFrame;  // Motion_Decay^(60 / fps)
};
void PrintTo(const DecayCase& c, std::ostream* os) { *os << c.what; }

// One change of the whole picture, then a still input: raw motion 1 on the
// change and 0 after it, and a history that keeps `perFrame` of itself each
// frame; Motion_Decay 0 leaves no trail.
TEST_F(MotionTest, StillInputLetsTheTrailDecayAtTheRateOfTheFrameInterval) {
  const DecayCase cases[] = {
      {"Motion_Decay 0", 0.0f, 60, 0.0},
      {"0.92 at 60 fps", 0.92f, 60, 0.92},
      {"0.92 at 30 fps", 0.92f, 30, 0.92 * 0.92},
      {"0.5 at 60 fps", 0.5f, 60, 0.5},
  };
  constexpr uint8_t kDark = 50, kBright = 200;
  for (const DecayCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto effect = MakeEffect(c.motionDecay);
    double t = 1.0;
    // Past both warm-ups with the picture still.
    for (int f = 0; f < 3; ++f, t += 1 / c.fps) ShowGrey(*effect, kDark, t);
    Motion m = ShowGrey(*effect, kBright, t);
    t += 1 / c.fps;
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(kFieldName[i]);
      EXPECT_GE(m.raw[i].low, 1.0 - kTolerance[i]) << "the change reads as motion";
      EXPECT_GE(m.history[i].low, 1.0 - kTolerance[i]);
    }
    for (int f = 0; f < 6; ++f, t += 1 / c.fps) {
      SCOPED_TRACE(::testing::Message() << "still frame " << f);
      const Motion next = ShowGrey(*effect, kBright, t);
      for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kFieldName[i]);
        EXPECT_LE(next.raw[i].high, kTolerance[i]);
        const double want = 0.5 * (m.history[i].low + m.history[i].high) * c.perFrame;
        EXPECT_NEAR(next.history[i].low, want, kTolerance[i]);
        EXPECT_NEAR(next.history[i].high, want, kTolerance[i]);
      }
      m = next;
    }
    effect->DeInitGL();
  }
}

// After the last change the history keeps `perFrame` of itself each frame;
// once that is below half a level of an 8-bit picture (1/510) nothing can
// show it, so it must be exactly 0 by then. The history stores 16 bits: in
// levels s (of L = 65535) a frame stores at most perFrame x s + 1/2 (its
// rounding), and at most s - 1 (a step that would round back to its own
// level moves one level down). With S = 1 / (1 - perFrame), the first gives
// s_k <= S/2 + perFrame^k x L. Where the cut C = L/510 lies above S/2 (below
// about 155 fps at Motion_Decay 0.99) that alone brings the trail under the
// cut; at faster rates it only brings it to S within
// ln(S / 2L) / ln(perFrame) frames, and the one-level steps take it from S
// to the cut in at most S - C + 1 more. Without those steps a 240 fps trail
// rests at S/2, about 0.003. A history stored in 8 bits never got there at
// slow decays: 0.99 of any level below 50/255 rounds back to the same level.
int LatestStillFrame(double perFrame) {
  constexpr double kLevels = 65535.0, kCut = kLevels / 510.0;
  const double s = 1.0 / (1.0 - perFrame);
  if (kCut > s / 2.0)
    return static_cast<int>(std::ceil(std::log((kCut - s / 2.0) / kLevels) / std::log(perFrame)));
  return static_cast<int>(std::ceil(std::log(s / (2.0 * kLevels)) / std::log(perFrame)) +
                          std::ceil(s - kCut)) +
         1;
}

class TrailTest : public MotionTest, public ::testing::WithParamInterface<DecayCase> {};

TEST_P(TrailTest, ReachesZeroWithinTheFramesTheDecayImplies) {
  const DecayCase& c = GetParam();
  constexpr uint8_t kDark = 50, kBright = 200;
  const int latest = LatestStillFrame(c.perFrame);
  const int exact = static_cast<int>(std::ceil(std::log(1.0 / 510.0) / std::log(c.perFrame)));
  auto effect = MakeEffect(c.motionDecay);
  double t = 1.0;
  for (int f = 0; f < 3; ++f, t += 1 / c.fps) ShowGrey(*effect, kDark, t);
  ShowGrey(*effect, kBright, t);
  t += 1 / c.fps;
  int still = 0;
  double left = 1.0;
  while (still < latest && left > 0.0) {
    left = ShowGrey(*effect, kBright, t).history[1].high;
    ++still;
    t += 1 / c.fps;
  }
  EXPECT_EQ(left, 0.0) << "after " << still << " still frames (at most " << latest << ")";
  // And not before the decay itself says: half-way the trail is there.
  EXPECT_GT(still, exact / 2);
  effect->DeInitGL();
}

// Each rate a test of its own, so they run side by side.
INSTANTIATE_TEST_SUITE_P(Rates, TrailTest,
                         ::testing::Values(DecayCase{"Decay099At30", 0.99f, 30, 0.99 * 0.99},
                                           DecayCase{"Decay099At60", 0.99f, 60, 0.99},
                                           DecayCase{"Decay099At120", 0.99f, 120,
                                                     std::sqrt(0.99)},
                                           DecayCase{"Decay099At240", 0.99f, 240,
                                                     std::pow(0.99, 0.25)},
                                           DecayCase{"Decay092At60", 0.92f, 60, 0.92}),
                         [](const ::testing::TestParamInfo<DecayCase>& param) {
                           return std::string(param.param.what);
                         });

enum class Remake { None, FieldSize, InputSize };

struct WarmUpCase {
  const char* what;
  Remake remake;
  bool motionMade;  // the motion targets are (re)made by the change
  bool revealMade;  // the reveal targets are
};

// Raw motion is held at 0 for two frames after the targets are made, and the
// fresh history starts at 0, whatever the picture does.
TEST_F(MotionTest, NoMotionOnTheFirstTwoFramesAfterTheTargetsAreMade) {
  const WarmUpCase cases[] = {
      {"first frames", Remake::None, true, true},
      {"after a change of the field size", Remake::FieldSize, true, false},
      {"after a change of the input size", Remake::InputSize, false, true},
  };
  for (const WarmUpCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto effect = MakeEffect(0.92f);
    double t = 1.0;
    int width = kWidth;
    if (c.remake != Remake::None) {
      // Motion everywhere, so stale targets would show it.
      for (int f = 0; f < 5; ++f, t += 1 / 60.0) ShowGrey(*effect, f % 2 ? 200 : 20, t);
      if (c.remake == Remake::FieldSize) {
        FFGLViewportStruct portrait{0, 0, kHeight, kWidth};
        ASSERT_EQ(effect->Resize(&portrait), FF_SUCCESS);
      } else {
        width = 48;
      }
    }
    // The picture flips between dark and bright on every frame.
    for (int f = 0; f < 3; ++f, t += 1 / 60.0) {
      SCOPED_TRACE(::testing::Message() << "frame " << f);
      const Motion m = ShowGrey(*effect, f % 2 ? 20 : 200, t, width);
      const bool made[2] = {c.motionMade, c.revealMade};
      for (int i = 0; i < 2; ++i) {
        if (!made[i]) continue;
        SCOPED_TRACE(kFieldName[i]);
        if (f < 2) {
          EXPECT_LE(m.raw[i].high, kTolerance[i]);
          EXPECT_LE(m.history[i].high, kTolerance[i]);
        } else {
          EXPECT_GE(m.raw[i].low, 1.0 - kTolerance[i]) << "motion after the warm-up";
        }
      }
    }
    effect->DeInitGL();
  }
}

// A host texture larger than its picture: the motion field maps the visible
// picture only. Its left half flips between dark and bright, its right half
// stays still; the margin beyond it flips too.
TEST_F(MotionTest, MotionFieldCoversOnlyTheVisiblePicture) {
  constexpr int kVisibleWidth = 48, kVisibleHeight = 36, kHardware = 64;
  auto effect = MakeEffect(0.92f);
  TexelGrid field;
  for (int f = 0; f < 4; ++f) {
    const uint8_t flip = f % 2 ? 30 : 220;
    std::vector<uint8_t> whole(static_cast<size_t>(kHardware) * kHardware * 4);
    std::vector<uint8_t> visible;
    for (int y = 0; y < kHardware; ++y)
      for (int x = 0; x < kHardware; ++x) {
        const bool inside = x < kVisibleWidth && y < kVisibleHeight;
        const uint8_t level = inside && x >= kVisibleWidth / 2 ? 128 : flip;
        const uint8_t pixel[4] = {level, level, level, 255};
        std::copy(pixel, pixel + 4, &whole[(static_cast<size_t>(y) * kHardware + x) * 4]);
        if (inside) visible.insert(visible.end(), pixel, pixel + 4);
      }
    // The margin stays as the whole upload left it; the texture is kept
    // while its allocated size does not change.
    ASSERT_TRUE(input.Upload(whole.data(), kHardware, kHardware));
    ASSERT_TRUE(input.Upload(visible.data(), kVisibleWidth, kVisibleHeight, kHardware, kHardware));
    ASSERT_EQ(Frame(*effect, &input, host, 1.0 + f / 60.0), FF_SUCCESS);
    field = gltest::ReadTarget(fx::Inspect(*effect).Fields().motion.Current());
  }
  // Left of the middle the picture moved, right of it not. Filtering blends
  // neighbouring pixels within one input pixel (ten field texels across,
  // 7.5 up) of the middle, and of the picture's edges, where the taps are
  // clamped onto the edge and reach into the margin.
  const int middle = field.width / 2, pixelX = field.width / kVisibleWidth;
  const int pixelY = (field.height + kVisibleHeight - 1) / kVisibleHeight;
  Range moving, still;
  for (int j = 0; j < field.height - pixelY; ++j)
    for (int i = 0; i < field.width - pixelX; ++i) {
      const double raw = field.At(i, j)[1];
      if (i < middle - pixelX) moving.low = std::min(moving.low, raw);
      if (i > middle + pixelX) still.high = std::max(still.high, raw);
    }
  EXPECT_GE(moving.low, 1.0 - kMotionTolerance);
  EXPECT_LE(still.high, kMotionTolerance);
}

}  // namespace
