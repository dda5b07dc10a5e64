// Body physics on the built-in performer, whose script says exactly when the
// body moves: the velocity in the physics field against the performer's
// known step, the inertial spring's bound and how it settles, and what the
// spring does to the gel's veins. Two gel instances see the same frames, one
// with Inertia 0 and one with Inertia 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "tests/gl/EffectFixture.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

using fxhost::PerformerInfo;
using fxhost::PerformerPhase;
using gltest::Texel;
using gltest::TexelGrid;

constexpr int kWidth = 192, kHeight = 108;
constexpr double kFps = 30.0;
// The displacement bound; half-float storage can round 0.08 up by 6e-5.
constexpr double kMaxDisplacement = 0.08 + 1e-4;

// What the physics field says about one frame.
struct FieldReading {
  double torsoVelocityX = 0.0;  // mean over the field texels inside the torso
  double largestDisplacement = 0.0;
};

FieldReading ReadPhysics(const fx::FXBase& effect, const PerformerInfo& info) {
  const fx::PhysicsPairs& physics = fx::Inspect(effect).Fields().physics;
  const TexelGrid field = gltest::ReadTarget(physics.field[physics.current]);
  FieldReading r;
  double sum = 0.0;
  int count = 0;
  for (int j = 0; j < field.height; ++j)
    for (int i = 0; i < field.width; ++i) {
      const Texel& t = field.At(i, j);
      r.largestDisplacement = std::max({r.largestDisplacement, std::fabs(static_cast<double>(t[2])),
                                        std::fabs(static_cast<double>(t[3]))});
      // The texel's centre in the performer's pixels, top row first.
      const int x = static_cast<int>((i + 0.5) / field.width * kWidth);
      const int y = static_cast<int>((1.0 - (j + 0.5) / field.height) * kHeight);
      if (info.torso.Contains(x, y)) {
        sum += t[0];
        ++count;
      }
    }
  r.torsoVelocityX = count ? sum / count : 0.0;
  return r;
}

// The share of the pixels either output covers where the two differ by more
// than `levels` 8-bit steps in some channel.
double ShareDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int levels) {
  int covered = 0, differing = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    if (a[i + 3] == 0 && b[i + 3] == 0) continue;
    ++covered;
    for (size_t c = 0; c < 4; ++c)
      if (std::abs(a[i + c] - b[i + c]) > levels) {
        ++differing;
        break;
      }
  }
  return covered ? static_cast<double>(differing) / covered : 0.0;
}

class PhysicsTest : public gltest::EffectTest {};

// One run from the end of the arm's swing through the step to the left and
// the pause.
TEST_F(PhysicsTest, BodyVelocityAndSpringFollowThePerformersStep) {
  constexpr float kInertia[2] = {0.0f, 2.0f};
  std::unique_ptr<Glorp> gel[2];
  fxhost::HostFramebuffer output[2];
  FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
  for (int k = 0; k < 2; ++k) {
    gel[k] = std::make_unique<Glorp>();
    gel[k]->FindParam("Inertia")->SetValue(kInertia[k]);
    ASSERT_EQ(gel[k]->InitGL(&viewport), FF_SUCCESS);
    ASSERT_TRUE(output[k].Create(kWidth, kHeight));
  }
  fxhost::InputTexture input;

  // Beyond the gel's 8-bit noise: a vein edge that moved.
  constexpr int kVisible = 12;
  double undrivenDisplacement = 0.0;  // Inertia 0, at any time
  double peakDisplacement = 0.0;      // Inertia 2
  double peakVelocity = 0.0;
  double differsWhileMoving = 0.0, differsJustAfter = 0.0;
  FieldReading settled;
  double differsSettled = 0.0;
  int stepFrames = 0;

  const int last = static_cast<int>(std::lround(4.9 * kFps));
  for (int f = static_cast<int>(std::lround(1.8 * kFps)); f <= last; ++f) {
    const double t = f / kFps;
    SCOPED_TRACE(::testing::Message() << "t = " << t);
    PerformerInfo info;
    fxhost::Image picture = fxhost::RenderTestPerformer(t, kWidth, kHeight, &info);
    fxhost::FlipRows(picture);
    ASSERT_TRUE(input.Upload(picture.pixels.data(), kWidth, kHeight));
    FieldReading reading[2];
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(Frame(*gel[k], &input, output[k], t), FF_SUCCESS);
      reading[k] = ReadPhysics(*gel[k], info);
      EXPECT_LE(reading[k].largestDisplacement, kMaxDisplacement);
    }
    undrivenDisplacement = std::max(undrivenDisplacement, reading[0].largestDisplacement);
    peakDisplacement = std::max(peakDisplacement, reading[1].largestDisplacement);
    peakVelocity = std::max(peakVelocity, std::fabs(reading[1].torsoVelocityX));
    const double differs = ShareDiffering(output[0].ReadPixels(), output[1].ReadPixels(), kVisible);

    if (info.phase == PerformerPhase::Step)
      differsWhileMoving = std::max(differsWhileMoving, differs);
    if (info.phase == PerformerPhase::Pause && info.loopTime < 3.8)
      differsJustAfter = std::max(differsJustAfter, differs);
    if (f == last) {
      settled = reading[1];
      differsSettled = differs;
    }

    // The middle of the step, away from its slow start and end: the torso
    // moves left, and the flow, regularised and filtered over frames, lags
    // and underestimates the true speed, but not by more than about half.
    if (info.phase == PerformerPhase::Step && info.phaseProgress > 0.25 &&
        info.phaseProgress < 0.75) {
      ++stepFrames;
      const PerformerInfo before = fxhost::DescribeTestPerformer(t - 1 / kFps, kWidth, kHeight);
      const double trueVelocityX = (info.bodyOffsetX - before.bodyOffsetX) * kFps / kWidth;
      ASSERT_LT(trueVelocityX, 0.0);
      const double measured = reading[1].torsoVelocityX;
      EXPECT_LT(measured, 0.0) << "the step goes to the left";
      EXPECT_GE(measured / trueVelocityX, 0.3) << measured << " uv/s against " << trueVelocityX;
      EXPECT_LE(measured / trueVelocityX, 1.5) << measured << " uv/s against " << trueVelocityX;
    }
  }
  ASSERT_GT(stepFrames, 10);

  // An undriven spring stays at rest (half-float zero is exact).
  EXPECT_LE(undrivenDisplacement, 1e-6);
  // Driven at Inertia 2 it swings out to the bound during the move...
  EXPECT_GE(peakDisplacement, 0.04);
  // ...and rings down with damping ratio 0.35 at about 1.6 Hz, to about 1 %
  // of its swing 1.4 s into the pause, while the velocity relaxes.
  EXPECT_LE(settled.largestDisplacement, 0.002);
  EXPECT_LE(std::fabs(settled.torsoVelocityX), 0.1 * peakVelocity);

  // The veins lag and overshoot: a good part of the gel differs between the
  // two instances while and just after the body moves. After the pause only
  // the finest vein edges still feel the remaining thousandth of a uv.
  EXPECT_GE(differsWhileMoving, 0.1);
  EXPECT_GE(differsJustAfter, 0.1);
  EXPECT_LE(differsSettled, 0.4 * std::max(differsWhileMoving, differsJustAfter));
  for (auto& g : gel) g->DeInitGL();
}

}  // namespace
