// The GPU's body-physics step against the float64 reference step
// (tools/hostlib/PhysicsReference.h), one step at a time: the gel sees the
// built-in performer's arm swing up (Inertia 2, so the spring is driven
// hard); after every frame the mask field of the frame and the physics field
// and spring state the step wrote are read back, and the reference
// recomputes that step from the same mask field and the fields the frame
// started from (read back after the frame before). A constant of the step
// changed in the shader moves the GPU away from the reference.
//
// Tolerances, per channel and frame over the live texels (where either side
// wrote anything but zero), from the errors measured on this sequence and on
// the longer ones of qiv_physics_error (BENCHMARKS.md). The GPU computes in
// float32, stores half floats and its linear filter is not exact at texel
// centres, so today's largest error is about one half-float step of the
// value: 0.002 on velocities of 2-4 uv/s (a step there is 0.002), 8.4e-5 on
// displacements up to 0.08 (a step is 6.1e-5 from 0.0625 on), 4.9e-4 on
// the recorded mask (a step just below 1). The limits allow about two steps
// for the largest error and 2-3 times the largest per-frame 99th percentile
// and mean measured on any of the sequences (60 frames each), room for the
// rounding of another Mesa or LLVM release.
//
// Changed constants, tried in the shader: the spring's k 90 instead of 101
// moves the spring velocity by up to 0.03 and the displacement by 0.0018,
// about ten times the limits; the flow's share 0.5 instead of 0.6 moves the
// velocity by up to 0.42; even the body's decay rate 1.2 instead of 1.5 per
// second (1 % more velocity kept per frame) takes the spring velocity's 99th
// percentile to 0.005, over twice its limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "tests/gl/EffectFixture.h"
#include "tools/hostlib/PhysicsReference.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

using gltest::TexelGrid;

// A small field: 480 x 144 (the width is always 480).
constexpr int kWidth = 320, kHeight = 96;
constexpr double kFps = 30.0;
// The arm rests at 1 s and swings up, fastest half way to its peak at 1.5 s.
constexpr double kFirst = 1.0;
constexpr int kFrames = 12;

struct ChannelLimit {
  const char* name;
  bool physicsField;  // else the spring state
  int channel;
  double max, p99, mean;
};
constexpr ChannelLimit kLimits[] = {
    {"spring velocity x", false, 0, 0.004, 0.002, 3e-4},
    {"spring velocity y", false, 1, 0.004, 0.002, 3e-4},
    {"recorded mask g", false, 2, 0.001, 0.001, 3e-4},
    {"recorded luma", false, 3, 0.001, 0.001, 3e-4},
    {"velocity x", true, 0, 0.004, 0.0012, 8e-5},
    {"velocity y", true, 1, 0.004, 0.0012, 8e-5},
    {"displacement x", true, 2, 1.6e-4, 1.2e-4, 2.5e-5},
    {"displacement y", true, 3, 1.6e-4, 1.2e-4, 2.5e-5},
};

// What the fields say over the sequence, so the comparison cannot pass on
// fields that hold nothing.
struct Peaks {
  double velocity = 0.0, displacement = 0.0, springVelocity = 0.0;
};

class PhysicsGpuReferenceTest : public gltest::EffectTest {};

TEST_F(PhysicsGpuReferenceTest, TheGpuStepStaysWithinRoundingOfTheFloat64Step) {
  constexpr float kInertia = 2.0f;
  Glorp gel;
  gel.FindParam("Inertia")->SetValue(kInertia);
  FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
  ASSERT_EQ(gel.InitGL(&viewport), FF_SUCCESS);
  fxhost::HostFramebuffer output;
  ASSERT_TRUE(output.Create(kWidth, kHeight));
  fxhost::InputTexture input;
  const fx::PhysicsPairs& physics = fx::Inspect(gel).Fields().physics;

  TexelGrid springBefore, physicsBefore;
  Peaks peaks;
  int compared = 0;
  for (int f = 0; f < kFrames; ++f) {
    const double t = kFirst + f / kFps;
    SCOPED_TRACE(::testing::Message() << "t = " << t);
    fxhost::Image picture = fxhost::FlippedRows(fxhost::RenderTestPerformer(t, kWidth, kHeight));
    ASSERT_TRUE(input.Upload(picture.pixels.data(), kWidth, kHeight));
    const double warm = physics.Warm();
    ASSERT_EQ(Frame(gel, &input, output, t), FF_SUCCESS);
    const TexelGrid mask = gltest::ReadTarget(fx::Inspect(gel).Fields().mask.Current());
    TexelGrid springAfter = gltest::ReadTarget(physics.spring[physics.current]);
    TexelGrid physicsAfter = gltest::ReadTarget(physics.field[physics.current]);
    ASSERT_EQ(mask.width, 480);
    ASSERT_EQ(mask.height, 144);
    // The first frame makes the targets, so what its step read was not seen.
    if (f > 0) {
      const fxhost::PhysicsStepInputs in{&mask, &physicsBefore, &springBefore,
                                         fx::Inspect(gel).FrameInterval(), warm, kInertia};
      EXPECT_NEAR(in.dt, 1.0 / kFps, 1e-6);
      const fxhost::PhysicsStepResult reference = fxhost::PhysicsStep(in);
      const fxhost::PhysicsStepError error = fxhost::CompareWithReference(
          reference, springAfter, physicsAfter, {0.0, /*fraction=*/0.99, 0.0, HUGE_VAL, 0});
      EXPECT_EQ(error.spring.mismatch, "");
      EXPECT_EQ(error.physics.mismatch, "");
      for (size_t i = 0; i < reference.physics.size(); ++i) {
        peaks.velocity = std::max({peaks.velocity, std::fabs(reference.physics[i][0]),
                                   std::fabs(reference.physics[i][1])});
        peaks.displacement = std::max({peaks.displacement, std::fabs(reference.physics[i][2]),
                                       std::fabs(reference.physics[i][3])});
        peaks.springVelocity = std::max({peaks.springVelocity, std::fabs(reference.spring[i][0]),
                                         std::fabs(reference.spring[i][1])});
      }
      for (const ChannelLimit& limit : kLimits) {
        const fxhost::ChannelDifference& d =
            (limit.physicsField ? error.physics : error.spring)[static_cast<size_t>(limit.channel)];
        std::printf("t %.3f %-18s max %.3g p99 %.3g mean %.3g\n", t, limit.name, d.largest,
                    d.percentile, d.mean);
        EXPECT_LE(d.largest, limit.max) << limit.name;
        EXPECT_LE(d.percentile, limit.p99) << limit.name;
        EXPECT_LE(d.mean, limit.mean) << limit.name;
      }
      ++compared;
    }
    springBefore = std::move(springAfter);
    physicsBefore = std::move(physicsAfter);
  }
  EXPECT_EQ(compared, kFrames - 1);
  std::printf("peaks: velocity %.3g, displacement %.3g, spring velocity %.3g\n", peaks.velocity,
              peaks.displacement, peaks.springVelocity);
  // The arm's swing moves the body, the flow and the spring well away from
  // rest: the comparison covers every term of the step.
  EXPECT_GE(peaks.velocity, 0.5);
  EXPECT_GE(peaks.displacement, 0.02);
  EXPECT_GE(peaks.springVelocity, 0.5);
  gel.DeInitGL();
}

}  // namespace
