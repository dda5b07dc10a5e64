// The input stabiliser and the field smoothing inside whole frames: the
// stabilised input read back from its RGBA8 target after alpha steps, the
// frame-rate rule, the conditions that run the stage, and the remake on a
// change of size.
//
// Inputs are flat: every pixel holds the same premultiplied colour, so every
// texel of the stabilised input shows the same value and the whole target can
// be checked against one figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/EffectView.h"
#include "tests/gl/ProbeFixture.h"
#include "tools/hostlib/Png.h"

namespace {

using gltest::Texel;
using gltest::TexelGrid;

// One 8-bit step: the input's alpha bytes round the nominal figures by up to
// half a step and the target stores the filtered value to the nearest step.
constexpr double kByteStep = 1.0 / 255.0;

struct Straight {
  uint8_t r, g, b;
};
constexpr Straight kOrange{255, 128, 64};
constexpr Straight kGreen{40, 200, 90};

uint8_t AlphaByte(double alpha) { return static_cast<uint8_t>(std::lround(alpha * 255.0)); }

// A flat picture of a straight colour at `alpha`, premultiplied.
std::vector<uint8_t> Flat(int w, int h, Straight c, double alpha) {
  const uint8_t a = AlphaByte(alpha);
  const uint8_t pm[4] = {fxhost::PremultiplyChannel(c.r, a), fxhost::PremultiplyChannel(c.g, a),
                         fxhost::PremultiplyChannel(c.b, a), a};
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = pm[i % 4];
  return px;
}

// The largest distance of any texel's channel from `want`.
double WorstChannel(const TexelGrid& grid, int channel, double want) {
  double worst = 0.0;
  for (const Texel& t : grid.texels) worst = std::max(worst, std::fabs(t[channel] - want));
  return worst;
}

using StabiliserTest = gltest::ProbeTest;

struct AlphaStep {
  const char* what;
  float edgeSmooth;
  double fps;
  double from, to;
  double expected;
  // Where the colour of the filtered pixel comes from: the new frame, or the
  // previous one where the new frame is nearly transparent.
  bool previousColour;
};

// Small alpha changes move by the minimum follow rate 1 - k, k = (0.9 x
// Edge_Smooth)^(60 dt) with dt the interval measured on the frame before;
// changes from 0.1 up add a smoothstep and from 0.45 pass at once.
TEST_F(StabiliserTest, AlphaStepsFollowTheRateOfTheFrameInterval) {
  const AlphaStep steps[] = {
      {"0 to 1 passes in one frame", 0.8f, 60, 0.0, 1.0, 1.0, false},
      {"1 to 0 drops at once", 0.8f, 60, 1.0, 0.0, 0.0, false},
      // 0.5 + 0.1 x (0.28 + smoothstep(0.1, 0.45, 0.1))
      {"0.5 to 0.6 at 60 fps", 0.8f, 60, 0.5, 0.6, 0.528, false},
      // k = 0.72^2 = 0.5184 per 1/30 s: 0.5 + 0.1 x 0.4816
      {"0.5 to 0.6 at 30 fps", 0.8f, 30, 0.5, 0.6, 0.548, false},
      // Edge_Smooth 1 keeps 0.9 per 1/60 s: 0.6 - 0.1 x 0.1
      {"0.6 to 0.5 at Edge_Smooth 1", 1.0f, 60, 0.6, 0.5, 0.59, false},
      // 0.3 x (1 - 0.28 - smoothstep(0.1, 0.45, 0.3))
      {"0.3 to 0 at 60 fps keeps the old colour", 0.8f, 60, 0.3, 0.0, 0.034, true},
      // At 30 fps the follow rate 0.4816 plus the same smoothstep exceeds 1.
      {"0.3 to 0 at 30 fps", 0.8f, 30, 0.3, 0.0, 0.0, true},
  };
  for (const AlphaStep& s : steps) {
    SCOPED_TRACE(s.what);
    auto effect = MakeProbe({{"Edge_Smooth", s.edgeSmooth}});
    // Two warm-up frames pass the input through, the next two filter a still
    // input (and measure the interval the step is filtered with).
    const double t0 = 1.0;
    for (int f = 0; f < 4; ++f)
      Show(*effect, Flat(kWidth, kHeight, kOrange, s.from), kWidth, kHeight, t0 + f / s.fps);
    Show(*effect, Flat(kWidth, kHeight, kGreen, s.to), kWidth, kHeight, t0 + 4 / s.fps);
    ASSERT_TRUE(fx::Inspect(*effect).Steps().stabiliser.Active());

    const TexelGrid out = gltest::ReadTarget(fx::Inspect(*effect).Steps().stabiliser.Stabilised().Current());
    ASSERT_EQ(out.width, kWidth);
    ASSERT_EQ(out.height, kHeight);
    EXPECT_LE(WorstChannel(out, 3, s.expected), kByteStep);
    // The colour is the source frame's straight colour (as its bytes hold it)
    // premultiplied again with the filtered alpha.
    const std::vector<uint8_t> source =
        s.previousColour ? Flat(1, 1, kOrange, s.from) : Flat(1, 1, kGreen, s.to);
    const double alpha = out.texels[0][3];
    for (int c = 0; c < 3; ++c) {
      const double straight = source[3] ? source[c] / static_cast<double>(source[3]) : 0.0;
      EXPECT_LE(WorstChannel(out, c, straight * alpha), kByteStep) << "channel " << c;
    }
    effect->DeInitGL();
  }
}

struct Settle {
  const char* what;
  float edgeSmooth;
  double from, to;
};

// A step smaller than half an 8-bit level would round back to the level
// stored: the alpha moves a level a frame instead, so a fading edge reaches 0
// and a faint one shows, where the rate alone would stop short for ever (at
// Edge_Smooth 0.8 and 60 fps 1/255 x 0.72 rounds back to 1/255; at
// Edge_Smooth 1 the rate 0.1 stops five levels short).
TEST_F(StabiliserTest, AlphaReachesTheInputInsteadOfStoppingALevelShort) {
  const Settle cases[] = {
      {"a fading edge at Edge_Smooth 0.8", 0.8f, 0.3, 0.0},
      {"a fading edge at Edge_Smooth 1", 1.0f, 0.3, 0.0},
      {"a faint edge showing at Edge_Smooth 1", 1.0f, 0.0, 3.0 / 255.0},
      {"a small rise at Edge_Smooth 1", 1.0f, 0.5, 0.5 + 4.0 / 255.0},
  };
  for (const Settle& c : cases) {
    SCOPED_TRACE(c.what);
    auto effect = MakeProbe({{"Edge_Smooth", c.edgeSmooth}});
    double t = 1.0;
    for (int f = 0; f < 4; ++f, t += 1 / 60.0)
      Show(*effect, Flat(kWidth, kHeight, kOrange, c.from), kWidth, kHeight, t);
    // The rate alone comes within a few levels in some 20 frames, the level
    // steps take at most five more.
    for (int f = 0; f < 40; ++f, t += 1 / 60.0)
      Show(*effect, Flat(kWidth, kHeight, kOrange, c.to), kWidth, kHeight, t);
    EXPECT_LE(WorstChannel(gltest::ReadTarget(fx::Inspect(*effect).Steps().stabiliser.Stabilised().Current()), 3,
                           AlphaByte(c.to) / 255.0),
              1e-6);
    effect->DeInitGL();
  }
}

struct StageCase {
  const char* what;
  float edgeSmooth;
  float scope;       // 0 Full Frame, 1 Person
  float motionMode;  // 1 switches the reveal on
  bool stageRuns;
  bool fieldFollowsRaw;
};

// The full-resolution stage runs for the edge smoothing of a person or for
// the reveal; with Edge_Smooth 0 the field smoothing passes the raw field.
TEST_F(StabiliserTest, StageRunsOnlyWhenSmoothingOrTheRevealAsks) {
  const StageCase cases[] = {
      {"Edge_Smooth 0, no reveal", 0.0f, 1, 0, false, true},
      {"Full Frame, no reveal", 0.8f, 0, 0, false, false},
      {"Edge_Smooth 0 with the reveal", 0.0f, 1, 1, true, true},
      {"Edge_Smooth 0.8", 0.8f, 1, 0, true, false},
  };
  // Alpha alternating by 0.1: small enough to be smoothed.
  const std::vector<uint8_t> pictures[2] = {Flat(kWidth, kHeight, kOrange, 0.5),
                                            Flat(kWidth, kHeight, kOrange, 0.6)};
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto effect = MakeProbe(
        {{"Edge_Smooth", c.edgeSmooth}, {"Scope", c.scope}, {"Motion_Mode", c.motionMode}});
    double worstFieldChange = 0.0;
    for (int f = 0; f < 5; ++f) {
      SCOPED_TRACE(::testing::Message() << "frame " << f);
      Show(*effect, pictures[f % 2], kWidth, kHeight, 1.0 + f / 60.0);
      EXPECT_EQ(fx::Inspect(*effect).Steps().stabiliser.Active(), c.stageRuns);
      const fx::FieldGroup& fields = fx::Inspect(*effect).Fields();
      const double change = gltest::LargestDifference(gltest::ReadTarget(fields.mask.Current()),
                                                      gltest::ReadTarget(fields.rawA));
      worstFieldChange = std::max(worstFieldChange, change);
      if (c.stageRuns) {
        // At amin 1 the stabilised input is the input itself.
        const TexelGrid stable = gltest::ReadTarget(fx::Inspect(*effect).Steps().stabiliser.Stabilised().Current());
        const double want = (f % 2 ? AlphaByte(0.6) : AlphaByte(0.5)) / 255.0;
        if (c.edgeSmooth == 0.0f) {
          EXPECT_LE(WorstChannel(stable, 3, want), 1e-6);
        }
      }
    }
    EXPECT_EQ(fx::Inspect(*effect).Steps().stabiliser.Stabilised().BothExist(), c.stageRuns);
    // mix(p, c, 1) may round by a half-float step in the 16-bit field; a
    // smoothed frame lags the raw one by a good part of the 0.1 change.
    if (c.fieldFollowsRaw) {
      EXPECT_LE(worstFieldChange, 5e-4);
    } else {
      EXPECT_GE(worstFieldChange, 0.02);
    }
    effect->DeInitGL();
  }
}

struct SizeChange {
  const char* what;
  int inputWidth;     // the input's size after the change
  float renderScale;  // option index after the change (0 Auto, 3 50 %)
  int stableWidth, stableHeight;
};

// A new stabiliser size remakes both pairs and starts the warm-up again: two
// frames pass the input through before filtering resumes.
TEST_F(StabiliserTest, ANewSizeRemakesThePairsAndRestartsTheWarmUp) {
  const SizeChange changes[] = {
      {"input size", 48, 0, 48, kHeight},
      // 50 % of the 64 x 36 viewport caps the stabiliser at the working size.
      {"render scale below 0.999", kWidth, 3, 32, 18},
  };
  for (const SizeChange& c : changes) {
    SCOPED_TRACE(c.what);
    auto effect = MakeProbe({{"Motion_Mode", 1.0f}});
    double t = 1.0;
    for (int f = 0; f < 4; ++f, t += 1 / 60.0)
      Show(*effect, Flat(kWidth, kHeight, kOrange, 0.6), kWidth, kHeight, t);
    ASSERT_EQ(fx::Inspect(*effect).Steps().stabiliser.Reveal().Current().Width(), kWidth);

    effect->FindParam("Render_Scale")->SetValue(c.renderScale);
    // 0.6, 0.5 pass through unfiltered; 0.6 after them is filtered from 0.5.
    const double alphas[] = {0.6, 0.5, 0.6};
    const double expected[] = {0.6, 0.5, 0.528};
    for (int f = 0; f < 3; ++f, t += 1 / 60.0) {
      SCOPED_TRACE(::testing::Message() << "frame " << f << " after the change");
      Show(*effect, Flat(c.inputWidth, kHeight, kOrange, alphas[f]), c.inputWidth, kHeight, t);
      const fx::RenderTarget& stable = fx::Inspect(*effect).Steps().stabiliser.Stabilised().Current();
      ASSERT_EQ(stable.Width(), c.stableWidth);
      ASSERT_EQ(stable.Height(), c.stableHeight);
      EXPECT_LE(WorstChannel(gltest::ReadTarget(stable), 3, expected[f]), kByteStep);
      const fx::RenderTarget& reveal = fx::Inspect(*effect).Steps().stabiliser.Reveal().Current();
      EXPECT_EQ(reveal.Width(), c.stableWidth);
      EXPECT_EQ(reveal.Height(), c.stableHeight);
    }
    effect->DeInitGL();
  }
}

}  // namespace
