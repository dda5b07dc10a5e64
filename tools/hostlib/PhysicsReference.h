// The body-physics step in double precision, on the CPU: the optical flow of
// the mask signal over a 5 x 5 window, its regularised solve, the spread from
// the neighbours and the damped spring, written from the step's formulas and
// from GL's definition of linear filtering, not from the shader. It measures
// how far the GPU's float32 step (stored in half floats) is from the exact
// one: fed with the very fields the GPU step read in a frame (read back), it
// computes that one step, so nothing drifts between the two.
//
// Fields are RGBA read-backs, rows bottom-up as GL stores them; the texel
// (x, y) is at uv ((x + 0.5) / width, (y + 0.5) / height). All three inputs
// have the same size, the size of the targets the step writes.
#pragma once
#include <array>
#include <vector>

#include "tools/hostlib/Difference.h"
#include "tools/hostlib/TexelGrid.h"

namespace fxhost {

using Texel64 = std::array<double, 4>;
using Vec2d = std::array<double, 2>;

// GLSL's smoothstep and mix, in double.
double SmoothStep(double edge0, double edge1, double x);
double Mix(double a, double b, double t);

// texture() on a GL_LINEAR, GL_CLAMP_TO_EDGE texture without mipmaps: the
// four texels around (u * width - 0.5, v * height - 0.5), indices clamped to
// the texture, weighted by the fractional parts.
Texel64 SampleLinear(const TexelGrid& field, double u, double v);

// What one step reads besides the fields: the frame's uniforms.
struct PhysicsStepInputs {
  const TexelGrid* mask = nullptr;     // the mask field of this frame (g soft mask, a luma)
  const TexelGrid* physics = nullptr;  // the step before: rg velocity, ba displacement
  const TexelGrid* spring = nullptr;   // the step before: rg spring velocity, b/a its mask g/a
  double dt = 1.0 / 60.0;              // the frame interval, seconds
  double warm = 1.0;                   // 0 during the warm-up frames, then 1
  double inertia = 1.0;                // the Inertia parameter
};

// The flow measured at one uv, with the sums it came from.
struct FlowEstimate {
  double sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
  double trace = 0.0;    // Sxx + Syy: how much structure there is to track
  Vec2d flow{};          // vn, uv per second, after the clamp and the noise gate
  double trust = 0.0;    // how much of vn the step takes, before the 0.6
};
FlowEstimate EstimateFlow(const PhysicsStepInputs& in, double u, double v);

// The neighbours' velocity around uv, inside the body weighted more.
Vec2d NeighbourVelocity(const PhysicsStepInputs& in, double u, double v);

// What the step writes at texel (x, y): the spring state (spring velocity,
// mask g, mask a) and the physics field (velocity, displacement).
struct PhysicsTexel {
  Texel64 spring{};
  Texel64 physics{};
};
PhysicsTexel PhysicsStepAt(const PhysicsStepInputs& in, int x, int y);

// The whole step; the inputs' size.
struct PhysicsStepResult {
  int width = 0;
  int height = 0;
  std::vector<Texel64> spring;
  std::vector<Texel64> physics;
};
PhysicsStepResult PhysicsStep(const PhysicsStepInputs& in);

// How far the fields a GPU step wrote are from the reference step, channel by
// channel, over the live texels only: those where the reference or the GPU
// wrote anything but zero in either field. Far from the body both write exact
// zeros, and counting those would only dilute the mean and the percentile.
struct PhysicsStepError {
  Differences spring{};
  Differences physics{};
  long liveTexels = 0;
};
// `limits` gives the percentile (fraction) and the outlier level; sizes must
// match the reference.
PhysicsStepError CompareWithReference(const PhysicsStepResult& reference,
                                      const TexelGrid& gpuSpring, const TexelGrid& gpuPhysics,
                                      const DifferenceLimits& limits);

}  // namespace fxhost
