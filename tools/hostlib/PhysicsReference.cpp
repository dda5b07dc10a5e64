/*
 * Computes one step of a damped-spring simulation for a grid of texels and measures how far two
 * GPU read-backs lie from it. PhysicsStep visits the texels and calls PhysicsStepAt, which samples
 * the three input grids, takes measured motion from EstimateFlow and carried motion from
 * NeighbourVelocity, and blends them into a velocity whose change drives the spring. Texels read
 * the const inputs and write to a fresh result, so the order of visits does not matter.
 * CompareWithReference pairs that result with the GPU grids by index and hands the live texels to
 * CompareChannels.
 */
#include "tools/hostlib/PhysicsReference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fxhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The tracking signal: soft mask plus a little luma.
double Signal(const Texel64& mask) { return 0.75 * mask[1] + 0.25 * mask[3]; }

// The window: 5 x 5 samples 1.5 texels apart, Gaussian weights.
constexpr int kWindowRadius = 2;
// The outermost samples lie 2 * 1.5 = 3 texels from the centre; the gradient taps reach one texel
// further.
constexpr double kWindowSpacing = 1.5;
// Weight exp(-0.25 * (i * i + j * j)): 1 at the centre, about 0.78 one sample away, about 0.14 in
// a corner.
constexpr double kWindowFalloff = 0.25;
// Tikhonov regularisation and the floor of the determinant.
constexpr double kLambdaOfTrace = 0.02;
constexpr double kLambdaFloor = 0.001;
// Equals kLambdaFloor squared, which is the determinant of a window without any gradient.
constexpr double kDetFloor = 1e-6;
constexpr double kFlowLimit = 4.0;
// Flow slower than this is keying and sensor noise, faster is motion.
constexpr double kNoiseLow = 0.03, kNoiseHigh = 0.09;
// Structure needed before the flow is trusted.
constexpr double kTraceLow = 20.0, kTraceHigh = 200.0;
constexpr double kFlowShare = 0.6;
// Neighbour spread: eight taps 2.5 texels out.
constexpr int kSpreadTaps = 8;
constexpr double kSpreadRadius = 2.5;
constexpr double kSpreadBase = 0.3;
constexpr double kOwnShare = 0.35;
// Velocity decay rates, seconds^-1, outside and inside the body.
constexpr double kDecayOutside = 4.0, kDecayInside = 1.5;
constexpr double kInsideLow = 0.3, kInsideHigh = 0.7;
constexpr double kAccelerationLimit = 6.0;
// The spring: natural frequency about 1.6 Hz, damping ratio 0.35.
constexpr double kStiffness = 101.0;
constexpr double kDampingRatio = 0.35;
constexpr double kDrive = 3.0;
constexpr double kDisplacementLimit = 0.08;

double Clamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

}  // namespace

double SmoothStep(double edge0, double edge1, double x) {
  const double t = Clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

double Mix(double a, double b, double t) { return a * (1.0 - t) + b * t; }

// At width 4, u = 0.5 gives x = 1.5, an even blend of texels 1 and 2. At u = 0, x is -0.5 and both
// indices clamp to 0, so the weights add up on the edge texel.
Texel64 SampleLinear(const TexelGrid& field, double u, double v) {
  const double x = u * field.width - 0.5, y = v * field.height - 0.5;
  const double fx = std::floor(x), fy = std::floor(y);
  const double alpha = x - fx, beta = y - fy;
  const auto clampIndex = [](double i, int size) {
    return static_cast<int>(Clamp(i, 0.0, static_cast<double>(size - 1)));
  };
  const int x0 = clampIndex(fx, field.width), x1 = clampIndex(fx + 1.0, field.width);
  const int y0 = clampIndex(fy, field.height), y1 = clampIndex(fy + 1.0, field.height);
  const Texel& t00 = field.At(x0, y0);
  const Texel& t10 = field.At(x1, y0);
  const Texel& t01 = field.At(x0, y1);
  const Texel& t11 = field.At(x1, y1);
  Texel64 out{};
  for (size_t c = 0; c < 4; ++c)
    out[c] = (1.0 - alpha) * (1.0 - beta) * t00[c] + alpha * (1.0 - beta) * t10[c] +
             (1.0 - alpha) * beta * t01[c] + alpha * beta * t11[c];
  return out;
}

// Least-squares fit of one velocity to gx * vx + gy * vy + gt = 0 over the window. The sums are
// the entries of the 2 x 2 normal equations.
FlowEstimate EstimateFlow(const PhysicsStepInputs& in, double u, double v) {
  const double ex = 1.0 / in.mask->width, ey = 1.0 / in.mask->height;
  const auto sig = [&](double qu, double qv) { return Signal(SampleLinear(*in.mask, qu, qv)); };
  FlowEstimate f;
  for (int j = -kWindowRadius; j <= kWindowRadius; ++j) {
    for (int i = -kWindowRadius; i <= kWindowRadius; ++i) {
      const double qu = u + i * ex * kWindowSpacing, qv = v + j * ey * kWindowSpacing;
      // Central differences divided by the distance in uv, not in texels, so the solved flow comes
      // out in uv per second.
      const double gx = (sig(qu + ex, qv) - sig(qu - ex, qv)) / (2.0 * ex);
      const double gy = (sig(qu, qv + ey) - sig(qu, qv - ey)) / (2.0 * ey);
      // Against the signal the step before stored in the spring state.
      const Texel64 stored = SampleLinear(*in.spring, qu, qv);
      // The same weights as Signal, but on channels 2 and 3, where PhysicsStepAt stored the mask.
      // An unchanged mask then gives gt = 0.
      const double stillSignal = 0.75 * stored[2] + 0.25 * stored[3];
      const double gt = (sig(qu, qv) - stillSignal) / in.dt;
      const double w = std::exp(-(i * i + j * j) * kWindowFalloff);
      f.sxx += gx * gx * w;
      f.sxy += gx * gy * w;
      f.syy += gy * gy * w;
      f.sxt += gx * gt * w;
      f.syt += gy * gt * w;
    }
  }
  f.trace = f.sxx + f.syy;
  // Grows with the trace, so strong and weak structure are damped in proportion; the floor keeps
  // the matrix invertible when the window is flat.
  const double lambda = kLambdaOfTrace * f.trace + kLambdaFloor;
  const double det = (f.sxx + lambda) * (f.syy + lambda) - f.sxy * f.sxy;
  const double divisor = std::max(det, kDetFloor);
  // Cramer's rule on the regularised matrix. With sxx = 100, sxt = -50 and the other sums 0,
  // lambda is 2.001 and vn[0] is 50 / 102.001 = 0.49, slightly under the undamped 0.5.
  Vec2d vn = {-((f.syy + lambda) * f.sxt - f.sxy * f.syt) / divisor,
              -((f.sxx + lambda) * f.syt - f.sxy * f.sxt) / divisor};
  for (double& c : vn) c = Clamp(c, -kFlowLimit, kFlowLimit);
  // Scales both components alike, so the direction stays. A speed of 0.06 is halfway and passes at
  // half strength.
  const double gate = SmoothStep(kNoiseLow, kNoiseHigh, std::hypot(vn[0], vn[1]));
  f.flow = {vn[0] * gate, vn[1] * gate};
  f.trust = SmoothStep(kTraceLow, kTraceHigh, f.trace) * in.warm;
  return f;
}

// Weighted mean over a ring that is round in texels. With mask g from 0 to 1 a tap weighs 0.3 to
// 1.3, so the divisor cannot reach zero.
Vec2d NeighbourVelocity(const PhysicsStepInputs& in, double u, double v) {
  const double ex = 1.0 / in.mask->width, ey = 1.0 / in.mask->height;
  Vec2d sum{};
  double weight = 0.0;
  for (int k = 0; k < kSpreadTaps; ++k) {
    const double a = 2.0 * kPi * k / kSpreadTaps;
    const double qu = u + std::cos(a) * ex * kSpreadRadius;
    const double qv = v + std::sin(a) * ey * kSpreadRadius;
    const double wm = kSpreadBase + SampleLinear(*in.mask, qu, qv)[1];
    const Texel64 p = SampleLinear(*in.physics, qu, qv);
    sum[0] += p[0] * wm;
    sum[1] += p[1] * wm;
    weight += wm;
  }
  return {sum[0] / weight, sum[1] / weight};
}

PhysicsTexel PhysicsStepAt(const PhysicsStepInputs& in, int x, int y) {
  const double u = (x + 0.5) / in.mask->width, v = (y + 0.5) / in.mask->height;
  const Texel64 F = SampleLinear(*in.mask, u, v);
  const Texel64 Pp = SampleLinear(*in.physics, u, v);
  const Texel64 Vp = SampleLinear(*in.spring, u, v);
  const FlowEstimate flow = EstimateFlow(in, u, v);
  const Vec2d nbr = NeighbourVelocity(in, u, v);

  const double inside = SmoothStep(kInsideLow, kInsideHigh, F[1]);
  // Exponential decay makes the result independent of how time is cut into steps. At dt = 1/60
  // about 0.935 is kept outside the body and 0.975 inside.
  const double keep = std::exp(-in.dt * Mix(kDecayOutside, kDecayInside, inside));
  const double c = 2.0 * kDampingRatio * std::sqrt(kStiffness);
  PhysicsTexel out;
  for (size_t a = 0; a < 2; ++a) {
    // Only the carried velocity decays, not the measured flow. Full trust gives 0.6 flow and 0.4
    // carried; zero trust leaves the carried part alone.
    const double vel =
        Mix(Mix(nbr[a], Pp[a], kOwnShare) * keep, flow.flow[a], kFlowShare * flow.trust) * in.warm;
    // A velocity change of 0.05 within 1/60 s is an acceleration of 3; from a change of 0.1 the
    // limit of 6 holds.
    const double acc =
        Clamp((vel - Pp[a]) / in.dt, -kAccelerationLimit, kAccelerationLimit);
    // Semi-implicit Euler: the new spring velocity moves the displacement.
    const double sv =
        Vp[a] + (-kStiffness * Pp[2 + a] - c * Vp[a] - kDrive * acc * in.inertia) * in.dt;
    const double d = Clamp(Pp[2 + a] + sv * in.dt, -kDisplacementLimit, kDisplacementLimit);
    out.spring[a] = sv * in.warm;
    out.physics[a] = vel;
    out.physics[2 + a] = d * in.warm;
  }
  // Not multiplied by warm: the next step needs this mask as its earlier signal, even when it
  // follows a warm-up frame.
  out.spring[2] = F[1];
  out.spring[3] = F[3];
  return out;
}

PhysicsStepResult PhysicsStep(const PhysicsStepInputs& in) {
  PhysicsStepResult r;
  r.width = in.mask->width;
  r.height = in.mask->height;
  const size_t n = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  r.spring.resize(n);
  r.physics.resize(n);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const PhysicsTexel t = PhysicsStepAt(in, x, y);
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(r.width) +
                       static_cast<size_t>(x);
      r.spring[i] = t.spring;
      r.physics[i] = t.physics;
    }
  return r;
}

PhysicsStepError CompareWithReference(const PhysicsStepResult& reference,
                                      const TexelGrid& gpuSpring, const TexelGrid& gpuPhysics,
                                      const DifferenceLimits& limits) {
  PhysicsStepError error;
  const size_t n = reference.spring.size();
  // Checked before the loop, which uses one index for all four arrays. Both results carry the
  // reason.
  if (gpuSpring.texels.size() != n || gpuPhysics.texels.size() != n) {
    const std::string why = "the GPU fields hold " + std::to_string(gpuSpring.texels.size()) +
                            " and " + std::to_string(gpuPhysics.texels.size()) +
                            " texels, the reference " + std::to_string(n);
    error.spring.mismatch = error.physics.mismatch = why;
    return error;
  }
  std::vector<double> expectedSpring, expectedPhysics;
  std::vector<float> actualSpring, actualPhysics;
  // Generic because the reference holds doubles and the GPU grids another element type. A NaN
  // compares unequal to 0, so it makes a texel live.
  const auto nonZero = [](const auto& texel) {
    return std::any_of(texel.begin(), texel.end(), [](auto c) { return c != 0; });
  };
  for (size_t i = 0; i < n; ++i) {
    // One non-zero value in any of the four texels keeps them all, so a GPU value where the
    // reference is zero still counts as an error.
    if (!nonZero(reference.spring[i]) && !nonZero(reference.physics[i]) &&
        !nonZero(gpuSpring.texels[i]) && !nonZero(gpuPhysics.texels[i]))
      continue;
    expectedSpring.insert(expectedSpring.end(), reference.spring[i].begin(),
                          reference.spring[i].end());
    expectedPhysics.insert(expectedPhysics.end(), reference.physics[i].begin(),
                           reference.physics[i].end());
    actualSpring.insert(actualSpring.end(), gpuSpring.texels[i].begin(), gpuSpring.texels[i].end());
    actualPhysics.insert(actualPhysics.end(), gpuPhysics.texels[i].begin(),
                         gpuPhysics.texels[i].end());
    ++error.liveTexels;
  }
  // Zero everywhere on both sides: they agree, with nothing to measure.
  if (error.liveTexels == 0) return error;
  error.spring = CompareChannels(expectedSpring, actualSpring, limits);
  error.physics = CompareChannels(expectedPhysics, actualPhysics, limits);
  return error;
}

}  // namespace fxhost
