// The float64 body-physics step, checked against values worked out by hand
// from the step's formulas: GL's linear filtering at texel centres, between
// them and past the edges; the whole step on uniform fields (no structure,
// so no measured flow: only the relaxation and the spring); the flow of a
// ramp moved by a known distance; the neighbour spread's weighting.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "tools/hostlib/PhysicsReference.h"

namespace {

using fxhost::PhysicsStepInputs;
using fxhost::Texel;
using fxhost::TexelGrid;

TexelGrid Uniform(int w, int h, Texel value) {
  return TexelGrid{w, h, std::vector<Texel>(static_cast<size_t>(w) * h, value)};
}

template <typename F>
TexelGrid Filled(int w, int h, F texelAt) {
  TexelGrid grid{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grid.texels.push_back(texelAt(x, y));
  return grid;
}

// --- Linear filtering ----------------------------------------------------------

TEST(PhysicsReferenceTest, SamplesAsGlLinearFilteringWithClampToEdge) {
  // r = 10 x + 100 y over a 4 x 2 grid (rows bottom-up), g = a constant,
  // b and a a single lit texel at (1, 0).
  const TexelGrid grid = Filled(4, 2, [](int x, int y) {
    return Texel{static_cast<float>(10 * x + 100 * y), 7.0f, x == 1 && y == 0 ? 1.0f : 0.0f,
                 0.0f};
  });
  const struct {
    const char* where;
    double u, v;
    double r, b;  // expected
  } kCases[] = {
      {"texel (0, 0) centre", 0.125, 0.25, 0.0, 0.0},
      {"texel (1, 0) centre", 0.375, 0.25, 10.0, 1.0},
      {"texel (3, 1) centre", 0.875, 0.75, 130.0, 0.0},
      {"half way between (0, 0) and (1, 0)", 0.25, 0.25, 5.0, 0.5},
      {"a quarter from (1, 0) towards (2, 0)", 0.4375, 0.25, 12.5, 0.75},
      {"centre of the four lower-left texels", 0.25, 0.5, 55.0, 0.25},
      {"left of the first centre: clamped to column 0", 0.0, 0.25, 0.0, 0.0},
      {"far outside on the right and the top: texel (3, 1)", 1.7, 1.3, 130.0, 0.0},
      {"below the field: row 0", 0.375, -0.2, 10.0, 1.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.where);
    const fxhost::Texel64 s = fxhost::SampleLinear(grid, c.u, c.v);
    EXPECT_NEAR(s[0], c.r, 1e-12);
    EXPECT_NEAR(s[1], 7.0, 1e-12);
    EXPECT_NEAR(s[2], c.b, 1e-12);
    EXPECT_EQ(s[3], 0.0);
  }
}

// --- The step on uniform fields --------------------------------------------------

// Uniform fields have no gradient and, with the spring state's b and a equal
// to the mask's g and a, no temporal change: tr = 0, no measured flow, and
// the neighbours' velocity is the texel's own. Expected values worked out by
// hand: keep = exp(-dt * mix(4, 1.5, smoothstep(0.3, 0.7, g))), vel = Pp.rg
// keep warm, acc = clamp((vel - Pp.rg) / dt, -6, 6), c = 0.7 sqrt(101),
// sv = Vp.rg + (-101 Pp.ba - c Vp.rg - 3 acc inertia) dt,
// D = clamp(Pp.ba + sv dt, -0.08, 0.08).
TEST(PhysicsReferenceTest, UniformFieldsRelaxTheVelocityAndDriveTheSpring) {
  const struct {
    const char* name;
    Texel mask, physics, spring;
    double dt, warm, inertia;
    fxhost::Texel64 springOut, physicsOut;
  } kCases[] = {
      {"inside the body, velocity decays at 1.5/s and drives the spring",
       {0.0f, 1.0f, 0.0f, 0.5f}, {0.2f, -0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.5f},
       1.0 / 30, 1.0, 1.0,
       {0.029262345299571557, -0.014631172649785779, 1.0, 0.5},
       {0.19024588490014283, -0.09512294245007141, 0.0009754115099857185,
        -0.00048770575499285925}},
      {"warm-up: zero velocity, spring and displacement, the mask recorded",
       {0.0f, 1.0f, 0.0f, 0.5f}, {0.2f, -0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.5f},
       1.0 / 30, 0.0, 1.0,
       {0.0, 0.0, 1.0, 0.5}, {0.0, 0.0, 0.0, 0.0}},
      {"empty space, at rest but displaced: the spring alone pulls back",
       {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.01f, -0.02f}, {0.05f, 0.1f, 0.0f, 0.0f},
       1.0 / 60, 1.0, 2.0,
       {0.02730423922101282, 0.12194181177535897, 0.0, 0.0},
       {0.0, 0.0, 0.010455070653683547, -0.017967636470410685}},
      {"a hard stop: acceleration clamped to 6, displacement to 0.08",
       {0.0f, 1.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.079f, -0.079f}, {1.0f, -1.0f, 1.0f, 0.0f},
       1.0 / 15, 1.0, 2.0,
       {2.3990724710143585, 0.0009275289856414126, 1.0, 0.0},
       {9.048374180359595, 0.0, 0.08, -0.07893816473429058}},
      {"the body's edge: decay half way between 4/s and 1.5/s",
       {0.0f, 0.5f, 0.0f, 0.2f}, {0.3f, 0.1f, 0.02f, 0.0f}, {0.0f, 0.0f, 0.5f, 0.2f},
       1.0 / 30, 1.0, 1.0,
       {0.011498354920896592, 0.02627722941807667, 0.5, 0.2},
       {0.27372277058192335, 0.09124092352730778, 0.02038327849736322,
        0.0008759076472692223}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const TexelGrid mask = Uniform(16, 16, c.mask);
    const TexelGrid physics = Uniform(16, 16, c.physics);
    const TexelGrid spring = Uniform(16, 16, c.spring);
    PhysicsStepInputs in;
    in.mask = &mask;
    in.physics = &physics;
    in.spring = &spring;
    in.dt = c.dt;
    in.warm = c.warm;
    in.inertia = c.inertia;
    // The values were worked out from the float inputs rounded to double
    // decimals (0.2f is not 0.2): allow for that, far below any formula's
    // effect.
    for (const auto& [x, y] : {std::pair{8, 8}, std::pair{0, 0}, std::pair{15, 3}}) {
      const fxhost::PhysicsTexel t = fxhost::PhysicsStepAt(in, x, y);
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(t.spring[k], c.springOut[k], 1e-6) << "spring channel " << k;
        EXPECT_NEAR(t.physics[k], c.physicsOut[k], 1e-6) << "physics channel " << k;
      }
    }
  }
}

// --- The flow of a moving ramp -----------------------------------------------------

// The mask's g is a ramp of 0.125 per texel along one axis of a 64 x 64
// field, and the spring state stores it as it was half a texel further on:
// the ramp moved by half a texel in the frame. Linear filtering reproduces a
// ramp exactly away from the edges, so the window sees the gradient
// G = 0.75 * 0.125 * 64 = 6 per uv (the signal is 0.75 g) at every sample and
// the temporal derivative -G V, V = 0.5 / 64 * 30 uv/s. With W the window's
// weight sum, the solve gives Sxx = G^2 W, lambda = 0.02 Sxx + 0.001 and
// vn = V Sxx / (Sxx + lambda) along the ramp, 0 across it; Sxx > 200, so
// the flow is trusted fully, and with no velocity before, vel = 0.6 vn.
TEST(PhysicsReferenceTest, TheFlowOfAMovedRampIsItsSpeedLessTheRegularisation) {
  constexpr int kSize = 64;
  constexpr double kSlope = 0.125, kMoved = 0.5, kDt = 1.0 / 30;
  double window = 0.0;
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i) window += std::exp(-(i * i + j * j) * 0.25);
  const double gradient = 0.75 * kSlope * kSize;
  const double speed = kMoved / kSize / kDt;
  const double sxx = gradient * gradient * window;
  const double flow = speed * sxx / (sxx + 0.02 * sxx + 0.001);
  ASSERT_GT(sxx, 200.0);

  for (const int axis : {0, 1}) {
    SCOPED_TRACE(axis == 0 ? "ramp along x" : "ramp along y");
    const auto along = [axis](int x, int y) { return static_cast<float>(axis == 0 ? x : y); };
    const TexelGrid mask = Filled(kSize, kSize, [&](int x, int y) {
      return Texel{0.0f, static_cast<float>(kSlope) * along(x, y), 0.0f, 0.0f};
    });
    const TexelGrid spring = Filled(kSize, kSize, [&](int x, int y) {
      return Texel{0.0f, 0.0f, static_cast<float>(kSlope * (along(x, y) + kMoved)), 0.0f};
    });
    const TexelGrid physics = Uniform(kSize, kSize, Texel{});
    PhysicsStepInputs in;
    in.mask = &mask;
    in.physics = &physics;
    in.spring = &spring;
    in.dt = kDt;
    // Far enough from every edge that no sample is clamped (the window's 3
    // texels, the gradient's 1 and the filter's 1).
    for (const int p : {12, 32, 51}) {
      const int x = axis == 0 ? p : 32, y = axis == 0 ? 32 : p;
      const fxhost::FlowEstimate f =
          fxhost::EstimateFlow(in, (x + 0.5) / kSize, (y + 0.5) / kSize);
      const double sAlong = axis == 0 ? f.sxx : f.syy, sAcross = axis == 0 ? f.syy : f.sxx;
      EXPECT_NEAR(sAlong, sxx, 1e-9 * sxx);
      EXPECT_NEAR(sAcross, 0.0, 1e-9);
      EXPECT_NEAR(f.sxy, 0.0, 1e-9);
      EXPECT_NEAR(axis == 0 ? f.sxt : f.syt, -gradient * speed * gradient * window,
                  1e-9 * sxx * speed);
      EXPECT_NEAR(f.trace, sxx, 1e-9 * sxx);
      EXPECT_EQ(f.trust, 1.0);
      EXPECT_NEAR(f.flow[axis], flow, 1e-12);
      EXPECT_NEAR(f.flow[1 - axis], 0.0, 1e-12);

      const fxhost::PhysicsTexel t = fxhost::PhysicsStepAt(in, x, y);
      EXPECT_NEAR(t.physics[axis], 0.6 * flow, 1e-12);
      EXPECT_NEAR(t.physics[1 - axis], 0.0, 1e-12);
    }
  }
}

// --- The neighbour spread -------------------------------------------------------

// Velocity 0.01 x and -0.02 x uv/s and mask g = 0.1 x (x in texels, linear,
// so filtering reproduces both at the taps' fractional places). The eight
// taps dx_k = 2.5 cos(2 pi k / 8) have sum 0 and sum of squares 25, so the
// weighted mean of x + dx with weights 0.3 + 0.1 (x + dx) is
// x + 0.1 * 25 / (8 (0.3 + 0.1 x)): the taps towards more body count more.
TEST(PhysicsReferenceTest, NeighboursInsideTheBodyCountMore) {
  constexpr int kSize = 64;
  const TexelGrid mask = Filled(kSize, kSize, [](int x, int) {
    return Texel{0.0f, 0.1f * static_cast<float>(x), 0.0f, 0.0f};
  });
  const TexelGrid physics = Filled(kSize, kSize, [](int x, int) {
    return Texel{0.01f * static_cast<float>(x), -0.02f * static_cast<float>(x), 0.0f, 0.0f};
  });
  PhysicsStepInputs in;
  in.mask = &mask;
  in.physics = &physics;
  in.spring = &physics;
  for (const int x : {8, 20, 40}) {
    SCOPED_TRACE(x);
    const double mean = x + 0.1 * 25.0 / (8.0 * (0.3 + 0.1 * x));
    const fxhost::Vec2d nbr = fxhost::NeighbourVelocity(in, (x + 0.5) / kSize, 0.5);
    EXPECT_NEAR(nbr[0], 0.01 * mean, 1e-7);
    EXPECT_NEAR(nbr[1], -0.02 * mean, 1e-7);
  }
}

}  // namespace
