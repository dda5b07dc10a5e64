// The finishing stages of the main wrapper inside whole frames, with test
// effects that make them visible (tests/plugins/FinishingEffects.h):
//
// - the generic inertia displaces the coordinate the effect reads; above
//   4,000,000 working pixels the low-pass is taken once per frame into the
//   inertia field instead of per pixel, and both must displace alike;
// - the Studio 3D stage, driven through plugMain, changes nothing at 0 and
//   lights the figure, premultiplied, above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/EffectView.h"
#include "tests/gl/ProbeFixture.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/PluginLibrary.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

using gltest::Texel;
using gltest::TexelGrid;

// Host size of the generic inertia runs: 4,096,000 pixels, just above the
// limit; at render scale 50 % the working size is a quarter of it.
constexpr int kLargeWidth = 2560, kLargeHeight = 1600;
// The performer at the host's aspect, so the field is the same in both runs.
constexpr int kInputWidth = 320, kInputHeight = 200;
constexpr float kInertia = 2.0f;

// The shift of the coordinate one output pixel encodes, in uv: the probe
// writes 0.5 + 10 x shift.
struct Shift {
  double x, y;
};
Shift Decode(const uint8_t* pixel) {
  return {(pixel[0] / 255.0 - 0.5) / 10.0, (pixel[1] / 255.0 - 0.5) / 10.0};
}
// One 8-bit output step in uv.
constexpr double kShiftStep = 1.0 / 255.0 / 10.0;

// The field read with linear filtering and clamping to the edge, ba only.
std::array<double, 2> Displacement(const TexelGrid& field, double u, double v) {
  const double x = u * field.width - 0.5, y = v * field.height - 0.5;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  std::array<double, 2> d{0.0, 0.0};
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      const Texel& t = field.At(std::clamp(x0 + dx, 0, field.width - 1),
                                std::clamp(y0 + dy, 0, field.height - 1));
      const double w = (dx ? fx : 1.0 - fx) * (dy ? fy : 1.0 - fy);
      d[0] += w * t[2];
      d[1] += w * t[3];
    }
  return d;
}

// The displacement of the physics field averaged over a disc of 0.04
// picture heights, round on a screen of aspect height / width `aspYX`.
std::array<double, 2> DiscMean(const TexelGrid& field, double u, double v, double aspYX) {
  std::array<double, 2> sum{0.0, 0.0};
  for (int k = 0; k < 9; ++k) {
    const double angle = 2.39996 * k;
    const double radius = k == 0 ? 0.0 : 0.04 * std::sqrt(k / 8.0);
    const double weight = k == 0 ? 2.0 : 1.0;
    const std::array<double, 2> d =
        Displacement(field, std::clamp(u + std::cos(angle) * radius * aspYX, 0.0, 1.0),
                     std::clamp(v + std::sin(angle) * radius, 0.0, 1.0));
    sum[0] += weight * d[0];
    sum[1] += weight * d[1];
  }
  return {sum[0] / 10.0, sum[1] / 10.0};
}

class FinishingTest : public gltest::EffectTest {};

// Two instances see the performer's step; one draws at the full 2560 x 1600
// (low-pass once per frame), the other at render scale 50 % (per pixel, then
// stretched to the host's size). Both have the same field size, so their
// physics fields are the same and their outputs must agree.
TEST_F(FinishingTest, GenericInertiaDisplacesAlikeThroughTheInertiaFieldAndPerPixel) {
  constexpr float kRenderScale[2] = {0.0f, 3.0f};  // Auto (full size), 50 %
  std::unique_ptr<testfx::GenericInertiaProbe> probe[2];
  fxhost::HostFramebuffer output[2];
  FFGLViewportStruct viewport{0, 0, kLargeWidth, kLargeHeight};
  for (int k = 0; k < 2; ++k) {
    probe[k] = std::make_unique<testfx::GenericInertiaProbe>();
    probe[k]->FindParam("Inertia")->SetValue(kInertia);
    probe[k]->FindParam("Render_Scale")->SetValue(kRenderScale[k]);
    ASSERT_EQ(probe[k]->InitGL(&viewport), FF_SUCCESS);
    ASSERT_TRUE(output[k].Create(kLargeWidth, kLargeHeight));
  }
  fxhost::InputTexture input;
  // From the end of the swing into the middle of the step, when the spring
  // is well out.
  double t = 1.9;
  auto frame = [&](int k) { ASSERT_EQ(Frame(*probe[k], &input, output[k], t), FF_SUCCESS); };
  for (; t < 2.6; t += 1 / 30.0) {
    fxhost::Image picture = fxhost::RenderTestPerformer(t, kInputWidth, kInputHeight);
    fxhost::FlipRows(picture);
    ASSERT_TRUE(input.Upload(picture.pixels.data(), kInputWidth, kInputHeight));
    for (int k = 0; k < 2; ++k) {
      frame(k);
      if (HasFatalFailure()) return;
    }
  }
  const fx::FieldGroup& fields = fx::Inspect(*probe[0]).Fields();
  const TexelGrid physics = gltest::ReadTarget(fields.physics.field[fields.physics.current]);
  {
    const fx::FieldGroup& other = fx::Inspect(*probe[1]).Fields();
    ASSERT_LE(gltest::LargestDifference(
                  physics, gltest::ReadTarget(other.physics.field[other.physics.current])),
              1e-6)
        << "the two runs must see the same physics";
  }

  // The inertia field holds the disc mean of this frame's displacement. Half
  // floats hold 0.02 to 1.5e-5, and llvmpipe's filter weights come in 1/256
  // steps: a displacement that changes by 0.02 over a texel is off by 1e-4.
  const TexelGrid lowpassed = gltest::ReadTarget(fields.inertia);
  ASSERT_EQ(lowpassed.width, physics.width);
  ASSERT_EQ(lowpassed.height, physics.height);
  double worstLowpass = 0.0, largestMean = 0.0;
  for (int j = 0; j < lowpassed.height; ++j)
    for (int i = 0; i < lowpassed.width; ++i) {
      const std::array<double, 2> want =
          DiscMean(physics, (i + 0.5) / physics.width, (j + 0.5) / physics.height,
                   static_cast<double>(kLargeHeight) / kLargeWidth);
      const Texel& got = lowpassed.At(i, j);
      worstLowpass =
          std::max({worstLowpass, std::fabs(got[0] - want[0]), std::fabs(got[1] - want[1])});
      largestMean = std::max({largestMean, std::fabs(want[0]), std::fabs(want[1])});
    }
  EXPECT_LE(worstLowpass, 3e-4);
  ASSERT_GE(largestMean, 0.005) << "the body must have moved the spring";

  // Both outputs. Where the spring differs from one field texel to the next
  // (5.3 pixels here) the two low-passes part: interpolating the disc means
  // between texel centres is not the disc mean of the interpolated field. So
  // the outputs are compared as means over blocks of 64 x 64 pixels, where
  // that difference averages out up to the rounding of the two outputs, with
  // a count of the pixels apart by more than the rounding of the 8-bit
  // working target and its stretch.
  const std::vector<uint8_t> pixels[2] = {output[0].ReadPixels(), output[1].ReadPixels()};
  constexpr int kBlock = 64;
  double worstBlock = 0.0, largestShift = 0.0;
  int apart = 0;
  for (int by = 0; by < kLargeHeight; by += kBlock)
    for (int bx = 0; bx < kLargeWidth; bx += kBlock) {
      double mean[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
      for (int y = by; y < by + kBlock; ++y)
        for (int x = bx; x < bx + kBlock; ++x) {
          const size_t p = (static_cast<size_t>(y) * kLargeWidth + x) * 4;
          const Shift a = Decode(&pixels[0][p]), b = Decode(&pixels[1][p]);
          mean[0][0] += a.x;
          mean[0][1] += a.y;
          mean[1][0] += b.x;
          mean[1][1] += b.y;
          largestShift = std::max({largestShift, std::fabs(a.x), std::fabs(a.y)});
          if (std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y)) > 2.5 * kShiftStep) ++apart;
        }
      for (int c = 0; c < 2; ++c)
        worstBlock = std::max(worstBlock, std::fabs(mean[0][c] - mean[1][c]) / (kBlock * kBlock));
    }
  const size_t count = pixels[0].size() / 4;
  EXPECT_GE(largestShift, 0.005) << "the effect must have been displaced";
  EXPECT_LE(worstBlock, 1.5 * kShiftStep);
  EXPECT_LE(apart, count / 50);

  // Inertia 0: the coordinate is the undisplaced one although the spring is
  // still out (0.5 is written as 127.5 / 255 and rounds either way).
  probe[0]->FindParam("Inertia")->SetValue(0.0f);
  frame(0);
  const std::vector<uint8_t> still = output[0].ReadPixels();
  double largestStill = 0.0;
  for (size_t p = 0; p < count; ++p) {
    const Shift s = Decode(&still[p * 4]);
    largestStill = std::max({largestStill, std::fabs(s.x), std::fabs(s.y)});
  }
  EXPECT_LE(largestStill, 0.5 * kShiftStep + 1e-9);
  for (auto& p : probe) p->DeInitGL();
}

struct Studio3DCase {
  float studio3D;
  bool changes;
};

// Through plugMain: at Studio_3D 0 the output is the probe's own, its input;
// above 0 the figure is lit, rimmed and shadowed, and stays premultiplied.
TEST_F(FinishingTest, Studio3DChangesTheOutputOnlyAboveZeroAndKeepsItPremultiplied) {
  constexpr int kWidth = 160, kHeight = 90;
  fxhost::PluginLibrary plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(std::string(QIV_TEST_PLUGIN_DIR) + "/studio3d_effect.so", &error))
      << error;
  ASSERT_NE(plugin.Initialise(), nullptr);
  fxhost::Image picture = fxhost::RenderTestPerformer(0.5, kWidth, kHeight);
  fxhost::FlipRows(picture);
  fxhost::InputTexture input;
  ASSERT_TRUE(input.Upload(picture.pixels.data(), kWidth, kHeight));

  const Studio3DCase cases[] = {{0.0f, false}, {0.3f, true}, {1.0f, true}};
  for (const Studio3DCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Studio_3D " << c.studio3D);
    fxhost::HostInstance host(plugin);
    ASSERT_TRUE(host.Instantiate(kWidth, kHeight, &error)) << error;
    ASSERT_TRUE(host.SetParameter("Studio_3D", c.studio3D));
    // Past the stabiliser's warm-up, on a still input.
    for (int f = 0; f < 3; ++f) {
      ASSERT_TRUE(host.SetTime(1.0 + f / 60.0));
      ASSERT_TRUE(host.ProcessFrame(&input));
    }
    const std::vector<uint8_t> out = host.ReadOutput();
    ASSERT_EQ(out.size(), picture.pixels.size());
    int changed = 0, overAlpha = 0, worst = 0;
    for (size_t p = 0; p < out.size(); p += 4) {
      int d = 0;
      for (size_t i = 0; i < 4; ++i) d = std::max(d, std::abs(out[p + i] - picture.pixels[p + i]));
      // The stabiliser takes the colour of a pixel with alpha up to 0.02 from
      // the frame before, which the first frame does not have: such faint
      // edge pixels stay black.
      if (out[p + 3] > 5) worst = std::max(worst, d);
      // Beyond the stabiliser's re-premultiplication.
      if (d > 8) ++changed;
      for (size_t i = 0; i < 3; ++i)
        if (out[p + i] > out[p + 3]) ++overAlpha;
    }
    EXPECT_EQ(overAlpha, 0) << "rgb above alpha";
    if (c.changes) {
      EXPECT_GE(changed, static_cast<int>(out.size() / 4 / 20));
    } else {
      // The stabilised input unpremultiplies and premultiplies again: one
      // 8-bit step at most.
      EXPECT_LE(worst, 1);
    }
    for (const std::string& problem : host.Problems()) ADD_FAILURE() << problem;
  }
}

}  // namespace
