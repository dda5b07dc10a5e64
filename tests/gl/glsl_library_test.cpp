// The common shader library on llvmpipe, against C++ references
// computed here. Programs are assembled from the real pieces (kit header,
// parameter uniforms, main preamble, safe-math block, rewritten library);
// inputs come from an RGBA32F grid texture read with texelFetch, so the
// shader sees exactly the floats the reference uses.
//
// This translation unit is compiled with -ffp-contract=off (tests/CMakeLists.txt)
// so that the references round after every operation, as the GLSL source is
// written; the GPU may still fuse a multiply and an add (GLSL allows it
// without `precise`), which the hash tolerances allow for.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/gl/GlslHarness.h"

namespace {

using glsltest::Binding;
using glsltest::Program;
using glsltest::SetFloat;
using glsltest::SetInt;
using glsltest::SetVec2;
using glsltest::Texel;
using glsltest::Texture;
using glsltest::ToString;

// ---- float references (every operation rounded to float)

float Fract(float x) { return x - std::floor(x); }

// Spacing of floats at |x|.
float Ulp(float x) {
  const float a = std::fabs(x);
  return std::nextafter(a, std::numeric_limits<float>::infinity()) - a;
}

// Distance of two values in [0, 1) on the circle of circumference 1: the
// hashes take fract of values in the hundreds or thousands, where an error
// of one ulp of the argument can carry a result across 0.
float CircleDistance(float a, float b) {
  const float d = std::fabs(a - b);
  return std::min(d, 1.0f - d);
}

// Tolerance of a hash value: a few ulps of the argument before the last
// fract. Without `precise` the shader compiler may fuse or reorder the dot
// product of the hash (llvmpipe does); that moves the dot product d by an
// ulp or two. The argument is about 2 d^2, so its relative error is twice
// that of d, and with the two values at opposite ends of their binades one
// ulp of d becomes up to 4 ulps of the argument. llvmpipe shows up to 6;
// 8 ulps allow two ulps of d.
constexpr float kHashUlps = 8.0f;
float HashTolerance(float argument) { return kHashUlps * Ulp(argument); }

struct Hashed {
  float value;
  float argument;  // before the last fract
};

Hashed Hash11(float p) {
  p = Fract(p * 0.1031f);
  p *= p + 33.33f;
  p *= p + p;
  return {Fract(p), p};
}

struct V3 {
  float x, y, z;
};

V3 HashSeed(float px, float py, float kx, float ky, float kz) {
  return {Fract(px * kx), Fract(py * ky), Fract(px * kz)};
}

Hashed Hash21(float px, float py) {
  V3 q = HashSeed(px, py, 0.1031f, 0.1031f, 0.1031f);
  const float d = q.x * (q.y + 33.33f) + q.y * (q.z + 33.33f) + q.z * (q.x + 33.33f);
  q = {q.x + d, q.y + d, q.z + d};
  const float arg = (q.x + q.y) * q.z;
  return {Fract(arg), arg};
}

void Hash22(float px, float py, Hashed out[2]) {
  V3 q = HashSeed(px, py, 0.1031f, 0.1030f, 0.0973f);
  const float d = q.x * (q.y + 33.33f) + q.y * (q.z + 33.33f) + q.z * (q.x + 33.33f);
  q = {q.x + d, q.y + d, q.z + d};
  const float a0 = (q.x + q.y) * q.z, a1 = (q.x + q.z) * q.y;
  out[0] = {Fract(a0), a0};
  out[1] = {Fract(a1), a1};
}

void Hash32(float px, float py, Hashed out[3]) {
  V3 q = HashSeed(px, py, 0.1031f, 0.1030f, 0.0973f);
  // dot(q, q.yxz + 33.33)
  const float d = q.x * (q.y + 33.33f) + q.y * (q.x + 33.33f) + q.z * (q.z + 33.33f);
  q = {q.x + d, q.y + d, q.z + d};
  const float a0 = (q.x + q.y) * q.z, a1 = (q.x + q.z) * q.y, a2 = (q.y + q.z) * q.x;
  out[0] = {Fract(a0), a0};
  out[1] = {Fract(a1), a1};
  out[2] = {Fract(a2), a2};
}

float Mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }

float SmoothStep(float a, float b, float x) {
  const float t = std::min(std::max((x - a) / (b - a), 0.0f), 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// vnoise with an error bound; `nearWrap` is set when a corner hash lies
// within its tolerance of 0 or 1, where the GPU may legitimately land on the
// other side of the wrap.
struct Noised {
  float value;
  float tolerance;
  bool nearWrap;
};

Noised VNoise(float px, float py) {
  const float ix = std::floor(px), iy = std::floor(py);
  const float fx = Fract(px), fy = Fract(py);
  const float ux = fx * fx * (3.0f - 2.0f * fx), uy = fy * fy * (3.0f - 2.0f * fy);
  const Hashed h[4] = {Hash21(ix, iy), Hash21(ix + 1.0f, iy), Hash21(ix, iy + 1.0f),
                       Hash21(ix + 1.0f, iy + 1.0f)};
  float tolerance = 0.0f;
  bool nearWrap = false;
  for (const Hashed& c : h) {
    const float t = HashTolerance(c.argument);
    tolerance = std::max(tolerance, t);
    nearWrap = nearWrap || c.value < t || c.value > 1.0f - t;
  }
  const float v = Mix(Mix(h[0].value, h[1].value, ux), Mix(h[2].value, h[3].value, ux), uy);
  // The blend weights sum to 1; the smoothstep weights and the mixes add a
  // few ulps of values below 1.
  return {v, tolerance + 4.0f * FLT_EPSILON, nearWrap};
}

// ---- harness glue

class LibraryTest : public glsltest::GlTest {
 protected:
  // Runs `statements` (which read `vec4 v = gridInput()` and write fragColor)
  // over the inputs, 64 per row.
  std::vector<Texel> Eval(const std::string& statements, const std::vector<Texel>& inputs,
                          std::vector<Binding> textures = {},
                          const std::function<void(const Program&)>& uniforms = {}) {
    Program program;
    std::string log;
    const std::string body = "void main()\n{\n  vec4 v = gridInput();\n" + statements + "\n}\n";
    if (!glsltest::BuildLibraryProgram(program, body, &log)) {
      ADD_FAILURE() << "library program failed to build:\n" << log;
      return std::vector<Texel>(inputs.size(), Texel{NAN, NAN, NAN, NAN});
    }
    const int width = static_cast<int>(std::min<size_t>(inputs.size(), 64));
    const int height = static_cast<int>((inputs.size() + 63) / 64);
    std::vector<Texel> padded = inputs;
    padded.resize(static_cast<size_t>(width * height), Texel{0, 0, 0, 0});
    std::vector<Texel> out =
        glsltest::DrawGrid(program, width, height, padded, std::move(textures), uniforms);
    out.resize(inputs.size());
    return out;
  }
};

// Hash inputs: integers and fractions from -500 to 500, as value noise and
// the effects feed them.
std::vector<Texel> HashInputs() {
  std::vector<Texel> inputs;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float px, py;
      if ((x + y) % 3 == 0) {  // lattice corners, as vnoise uses them
        px = static_cast<float>(x * 15 - 480);
        py = static_cast<float>(y * 13 - 416);
      } else {
        px = static_cast<float>(x - 32) * 15.37f + static_cast<float>(y) * 0.173f;
        py = static_cast<float>(y - 32) * 14.11f - static_cast<float>(x) * 0.29f;
      }
      inputs.push_back({px, py, 0.0f, 0.0f});
    }
  return inputs;
}

// ---- hashes

TEST_F(LibraryTest, HashesMatchTheFloatReference) {
  const std::vector<Texel> inputs = HashInputs();
  const std::vector<Texel> a = Eval(
      "fragColor = vec4(hash11(v.x), hash21(v.xy), hash22(v.xy));", inputs);
  const std::vector<Texel> b = Eval("fragColor = vec4(hash32(v.xy), hash11(v.y));", inputs);
  float worstUlps = 0.0f;
  auto check = [&](const char* name, float gpu, const Hashed& ref, const Texel& in) {
    const float d = CircleDistance(gpu, ref.value);
    worstUlps = std::max(worstUlps, d / Ulp(ref.argument));
    EXPECT_LE(d, HashTolerance(ref.argument))
        << name << " at " << ToString(in) << ": gpu " << gpu << ", reference " << ref.value
        << " (argument " << ref.argument << ")";
    EXPECT_GE(gpu, 0.0f);
    EXPECT_LT(gpu, 1.0f);
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Texel& in = inputs[i];
    Hashed h22[2], h32[3];
    Hash22(in[0], in[1], h22);
    Hash32(in[0], in[1], h32);
    check("hash11", a[i][0], Hash11(in[0]), in);
    check("hash21", a[i][1], Hash21(in[0], in[1]), in);
    check("hash22.x", a[i][2], h22[0], in);
    check("hash22.y", a[i][3], h22[1], in);
    check("hash32.x", b[i][0], h32[0], in);
    check("hash32.y", b[i][1], h32[1], in);
    check("hash32.z", b[i][2], h32[2], in);
    check("hash11", b[i][3], Hash11(in[1]), in);
  }
  RecordProperty("worst_hash_error_ulps", std::to_string(worstUlps));
}

// hash22 and hash32 differ in the swizzle of their dot product (y, z, x
// against y, x, z): their first components differ wherever q.y != q.z.
TEST_F(LibraryTest, Hash32UsesTheYXZSwizzle) {
  const std::vector<Texel> inputs = {{3.0f, 7.0f, 0, 0}, {-12.5f, 40.25f, 0, 0}};
  const std::vector<Texel> out = Eval("fragColor = vec4(hash22(v.xy).x, hash32(v.xy).x, 0, 0);", inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    Hashed h22[2], h32[3];
    Hash22(inputs[i][0], inputs[i][1], h22);
    Hash32(inputs[i][0], inputs[i][1], h32);
    ASSERT_GT(CircleDistance(h22[0].value, h32[0].value), 0.01f);
    EXPECT_LE(CircleDistance(out[i][1], h32[0].value), HashTolerance(h32[0].argument));
  }
}

// ---- noises

TEST_F(LibraryTest, ValueNoiseMatchesTheReference) {
  std::vector<Texel> inputs;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      inputs.push_back({static_cast<float>(x - 32) * 9.137f + 0.37f * static_cast<float>(y),
                        static_cast<float>(y - 32) * 8.71f - 0.123f * static_cast<float>(x), 0, 0});
  const std::vector<Texel> out = Eval("fragColor = vec4(vnoise(v.xy), 0, 0, 0);", inputs);
  int skipped = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Noised ref = VNoise(inputs[i][0], inputs[i][1]);
    EXPECT_GE(out[i][0], 0.0f);
    EXPECT_LT(out[i][0], 1.0f);
    if (ref.nearWrap) {
      ++skipped;
      continue;
    }
    EXPECT_NEAR(out[i][0], ref.value, ref.tolerance) << "vnoise at " << ToString(inputs[i]);
  }
  // A corner hash is near the wrap with a probability of twice its tolerance
  // (up to 0.016 for arguments near 16000, far less for most); with four
  // corners a few percent of the samples are skipped.
  EXPECT_LT(skipped, static_cast<int>(inputs.size()) / 10);
  RecordProperty("vnoise_skipped_near_wrap", skipped);
}

TEST_F(LibraryTest, ValueNoiseIsContinuousAcrossCellEdges) {
  // Pairs straddling integer coordinates: the two sides agree.
  std::vector<Texel> inputs;
  for (int k = 0; k < 256; ++k) {
    const float x = static_cast<float>(k % 16 - 8);
    const float y = static_cast<float>(k / 16 - 8) + 0.37f;
    inputs.push_back({x - 1e-4f, y, x + 1e-4f, y});
  }
  const std::vector<Texel> out =
      Eval("fragColor = vec4(vnoise(v.xy), vnoise(v.zw), 0, 0);", inputs);
  // The slope of the smoothstep blend is 0 at the cell edge; 2e-4 apart the
  // values differ by far less than 1e-5.
  for (size_t i = 0; i < inputs.size(); ++i)
    EXPECT_NEAR(out[i][0], out[i][1], 1e-5f) << ToString(inputs[i]);
}

TEST_F(LibraryTest, Fbm2MatchesTheReferenceAndStaysInRange) {
  // fbm2 rotates by rot2(0.5) every octave. Take the matrix the GPU uses (the
  // compiler may fold it with its own cosine), check it against the C library,
  // and use it in the reference so that only the noise is compared.
  const std::vector<Texel> m =
      Eval("mat2 r = rot2(0.5); fragColor = vec4(r[0], r[1]);", {{0, 0, 0, 0}});
  const float c = m[0][0], s = m[0][1];
  EXPECT_NEAR(c, std::cos(0.5f), 1e-6f);
  EXPECT_NEAR(s, std::sin(0.5f), 1e-6f);
  EXPECT_EQ(m[0][2], -s);
  EXPECT_EQ(m[0][3], c);

  std::vector<Texel> inputs;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      inputs.push_back({static_cast<float>(x) * 0.731f - 20.0f, static_cast<float>(y) * 1.37f - 20.0f,
                        0, 0});
  const std::vector<Texel> out = Eval("fragColor = vec4(fbm2(v.xy), 0, 0, 0);", inputs);
  int skipped = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    float px = inputs[i][0], py = inputs[i][1];
    float sum = 0.0f, amp = 0.5f, tolerance = 0.0f, coordError = 0.0f;
    bool nearWrap = false;
    for (int o = 0; o < 5; ++o) {
      const Noised n = VNoise(px, py);
      nearWrap = nearWrap || n.nearWrap;
      sum += amp * n.value;
      // A coordinate error e moves vnoise by at most 1.5 e per axis (the
      // largest smoothstep slope times a hash difference below 1).
      tolerance += amp * (n.tolerance + 3.0f * coordError);
      const float nx = (c * px + -s * py) * 2.03f + 11.7f;
      const float ny = (s * px + c * py) * 2.03f + 11.7f;
      // Each octave's transform rounds a few times (maybe fused on the GPU):
      // four ulps of the new coordinate on top of the carried error.
      coordError = coordError * 2.03f * (std::fabs(c) + std::fabs(s)) +
                   4.0f * std::max(Ulp(nx), Ulp(ny));
      px = nx;
      py = ny;
      amp *= 0.5f;
    }
    const float ref = sum / 0.96875f;
    EXPECT_GE(out[i][0], 0.0f);
    EXPECT_LT(out[i][0], 1.0f);
    if (nearWrap) {
      ++skipped;
      continue;
    }
    EXPECT_NEAR(out[i][0], ref, tolerance / 0.96875f + 4.0f * FLT_EPSILON)
        << "fbm2 at " << ToString(inputs[i]);
  }
  // Twenty corner hashes per sample: more are skipped than for one vnoise.
  EXPECT_LT(skipped, static_cast<int>(inputs.size()) / 4);
  RecordProperty("fbm2_skipped_near_wrap", skipped);
}

// Simplex noise samples for the range and continuity checks.
std::vector<Texel> SimplexPoints(int count, unsigned seed) {
  std::vector<Texel> points;
  uint32_t state = seed;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  for (int i = 0; i < count; ++i)
    points.push_back({next() * 40.0f - 20.0f, next() * 40.0f - 20.0f, next() * 40.0f - 20.0f, 0});
  return points;
}

TEST_F(LibraryTest, SimplexNoiseStaysWithinPlusMinusOne) {
  // A dense grid over several cells in three slices, and random points.
  std::vector<Texel> inputs;
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        inputs.push_back({static_cast<float>(x) * 0.0731f - 1.3f, static_cast<float>(y) * 0.0617f + 0.4f,
                          static_cast<float>(z) * 0.29f - 0.5f, 0});
  const std::vector<Texel> random = SimplexPoints(4096, 7u);
  inputs.insert(inputs.end(), random.begin(), random.end());
  const std::vector<Texel> out = Eval("fragColor = vec4(snoise(v.xyz), 0, 0, 0);", inputs);
  float lo = 1.0f, hi = -1.0f;
  double mean = 0.0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_TRUE(std::isfinite(out[i][0])) << ToString(inputs[i]);
    EXPECT_GE(out[i][0], -1.0f) << ToString(inputs[i]);
    EXPECT_LE(out[i][0], 1.0f) << ToString(inputs[i]);
    lo = std::min(lo, out[i][0]);
    hi = std::max(hi, out[i][0]);
    mean += out[i][0];
  }
  mean /= static_cast<double>(inputs.size());
  // Not degenerate: it reaches well into both halves and centres on 0.
  EXPECT_LT(lo, -0.6f);
  EXPECT_GT(hi, 0.6f);
  EXPECT_NEAR(mean, 0.0, 0.05);
  RecordProperty("snoise_min", std::to_string(lo));
  RecordProperty("snoise_max", std::to_string(hi));
}

TEST_F(LibraryTest, SimplexNoiseIsContinuous) {
  // Each random point against a neighbour 1e-3 away in a random direction:
  // the pairs cross simplex boundaries, where a wrong corner order or kernel
  // radius would jump. The noise's gradient stays below about 10 (each of the
  // four kernels contributes at most 42 x 0.6^4 x |g| plus its falloff
  // term), so 1e-3 apart the values differ by less than 0.01.
  const std::vector<Texel> points = SimplexPoints(4096, 11u);
  const std::vector<Texel> dirs = SimplexPoints(4096, 13u);
  std::vector<Texel> inputs;
  std::vector<Texel> neighbours;
  for (size_t i = 0; i < points.size(); ++i) {
    float dx = dirs[i][0], dy = dirs[i][1], dz = dirs[i][2];
    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (l < 1e-3f) dx = 1.0f, dy = 0.0f, dz = 0.0f;
    const float k = 1e-3f / (l < 1e-3f ? 1.0f : l);
    inputs.push_back(points[i]);
    neighbours.push_back({points[i][0] + dx * k, points[i][1] + dy * k, points[i][2] + dz * k, 0});
  }
  const std::vector<Texel> a = Eval("fragColor = vec4(snoise(v.xyz), 0, 0, 0);", inputs);
  const std::vector<Texel> b = Eval("fragColor = vec4(snoise(v.xyz), 0, 0, 0);", neighbours);
  float worst = 0.0f;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const float d = std::fabs(a[i][0] - b[i][0]);
    worst = std::max(worst, d);
    EXPECT_LT(d, 0.01f) << ToString(inputs[i]) << " -> " << ToString(neighbours[i]);
  }
  RecordProperty("snoise_worst_step_1e-3", std::to_string(worst));

  // A dense line: consecutive samples 0.002 apart.
  std::vector<Texel> line;
  for (int i = 0; i < 4096; ++i)
    line.push_back({-3.0f + 0.002f * static_cast<float>(i), 0.31f + 0.001f * static_cast<float>(i),
                    1.7f - 0.0015f * static_cast<float>(i), 0});
  const std::vector<Texel> l = Eval("fragColor = vec4(snoise(v.xyz), 0, 0, 0);", line);
  for (size_t i = 1; i < line.size(); ++i)
    EXPECT_LT(std::fabs(l[i][0] - l[i - 1][0]), 0.03f) << ToString(line[i]);
}

TEST_F(LibraryTest, SimplexNoiseIsSmallNearTheLatticeAndRepeatsEvery289Cells) {
  // Near a lattice point (skewed coordinates integer), at an offset d, the
  // own corner contributes 42 (0.6 - |d|^2)^4 (g . d), at most 5.5 |d| for a
  // unit gradient, and every other corner is at least sqrt(0.75) - |d| away,
  // beyond the kernel radius sqrt(0.6): a wrong skew, unskew or radius gives
  // values of order 0.1 to 1 instead. The offset has distinct components:
  // exactly on the lattice the corner order ties and the published algorithm
  // picks a degenerate simplex.
  const float d[3] = {6e-4f, -4e-4f, 2e-4f};
  const float dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  std::vector<Texel> lattice;
  for (int k = 0; k < 64; ++k) {
    const int i = k % 4 - 2, j = (k / 4) % 4 - 1, m = k / 16 - 2;
    const float unskew = static_cast<float>(i + j + m) / 6.0f;
    lattice.push_back({static_cast<float>(i) - unskew + d[0], static_cast<float>(j) - unskew + d[1],
                       static_cast<float>(m) - unskew + d[2], 0});
  }
  const std::vector<Texel> near = Eval("fragColor = vec4(snoise(v.xyz), 0, 0, 0);", lattice);
  // The Taylor-normalised gradients are within 10 % of unit length.
  for (size_t i = 0; i < lattice.size(); ++i)
    EXPECT_LE(std::fabs(near[i][0]), 42.0f * 0.1296f * 1.1f * dl) << ToString(lattice[i]);

  // Shifting the skewed coordinates by 289 on every axis is a shift of 144.5
  // in v: the permutation is taken mod 289, so the noise repeats.
  const std::vector<Texel> points = SimplexPoints(1024, 17u);
  std::vector<Texel> shifted;
  for (const Texel& p : points) shifted.push_back({p[0] + 144.5f, p[1] + 144.5f, p[2] + 144.5f, 0});
  const std::vector<Texel> a = Eval("fragColor = vec4(snoise(v.xyz), 0, 0, 0);", points);
  const std::vector<Texel> b = Eval("fragColor = vec4(snoise(v.xyz), 0, 0, 0);", shifted);
  // Near 165 the coordinates carry ulps of 1.5e-5; times the gradient (< 10)
  // and a few roundings this stays below 1e-3.
  for (size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(a[i][0], b[i][0], 1e-3f) << ToString(points[i]);
}

TEST_F(LibraryTest, Fbm3StaysInItsRange) {
  const std::vector<Texel> inputs = SimplexPoints(2048, 23u);
  const std::vector<Texel> out = Eval("fragColor = vec4(fbm3(v.xyz), 0, 0, 0);", inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    // 0.5 + 0.5 x sum / 0.9375, |sum| <= 0.9375 for |snoise| <= 1.
    EXPECT_GE(out[i][0], 0.0f) << ToString(inputs[i]);
    EXPECT_LE(out[i][0], 1.0f) << ToString(inputs[i]);
  }
}

// ---- aspect space and colour

TEST_F(LibraryTest, AspectSpaceAndRotation) {
  const std::vector<Texel> inputs = {{0.25f, 0.5f, 0.7f, 0}, {1.0f, 0.0f, -2.0f, 0},
                                     {0.3f, 0.9f, 3.0f, 0}};
  const std::vector<Texel> out = Eval(
      "vec2 p = toP(v.xy); vec2 back = toUV(p); vec2 r = rot2(v.z) * v.xy;\n"
      "fragColor = vec4(p.x, back.x, r);",
      inputs, {}, [](const Program& p) { SetVec2(p, "resolution", 1920.0f, 1080.0f); });
  for (size_t i = 0; i < inputs.size(); ++i) {
    const float x = inputs[i][0], y = inputs[i][1], a = inputs[i][2];
    EXPECT_NEAR(out[i][0], x * (1920.0f / 1080.0f), 1e-6f);
    EXPECT_NEAR(out[i][1], x, 1e-6f);
    // llvmpipe's sine and cosine are polynomial approximations: 1e-6.
    EXPECT_NEAR(out[i][2], std::cos(a) * x - std::sin(a) * y, 2e-6f);
    EXPECT_NEAR(out[i][3], std::sin(a) * x + std::cos(a) * y, 2e-6f);
  }
}

TEST_F(LibraryTest, HexAndGrad4) {
  const std::vector<Texel> hexInputs = {{float(0xFFFFFF), 0, 0, 0}, {0, 0, 0, 0},
                                        {float(0x336699), 0, 0, 0}, {float(0x0A2640), 0, 0, 0}};
  const std::vector<Texel> hex = Eval("fragColor = vec4(hex(int(v.x)), 1.0);", hexInputs);
  for (size_t i = 0; i < hexInputs.size(); ++i) {
    const int h = static_cast<int>(hexInputs[i][0]);
    EXPECT_NEAR(hex[i][0], static_cast<float>((h >> 16) & 255) / 255.0f, 1e-7f);
    EXPECT_NEAR(hex[i][1], static_cast<float>((h >> 8) & 255) / 255.0f, 1e-7f);
    EXPECT_NEAR(hex[i][2], static_cast<float>(h & 255) / 255.0f, 1e-7f);
  }
  EXPECT_EQ(hex[0][0], 1.0f);
  EXPECT_EQ(hex[1][2], 0.0f);

  const float stops[4][3] = {{0.0f, 0.1f, 0.2f}, {1.0f, 0.5f, 0.0f}, {0.2f, 0.9f, 0.4f},
                             {0.6f, 0.6f, 1.0f}};
  std::vector<Texel> ts;
  for (float t : {-0.5f, 0.0f, 0.2f, 0.33f, 0.5f, 0.7f, 0.9f, 1.0f, 1.5f}) ts.push_back({t, 0, 0, 0});
  const std::vector<Texel> g = Eval(
      "fragColor = vec4(grad4(v.x, vec3(0.0, 0.1, 0.2), vec3(1.0, 0.5, 0.0), vec3(0.2, 0.9, 0.4),"
      " vec3(0.6, 0.6, 1.0)), 1.0);",
      ts);
  for (size_t i = 0; i < ts.size(); ++i) {
    const float s = std::min(std::max(ts[i][0], 0.0f), 1.0f) * 3.0f;
    const int seg = s < 1.0f ? 0 : (s < 2.0f ? 1 : 2);
    const float f = s - static_cast<float>(seg);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(g[i][c], Mix(stops[seg][c], stops[seg + 1][c], f), 1e-6f)
          << "t " << ts[i][0] << " channel " << c;
  }
}

TEST_F(LibraryTest, OutPMAndOver) {
  const std::vector<Texel> inputs = {{1.5f, -0.2f, 0.5f, 0.5f}, {0.3f, 0.6f, 0.9f, 2.0f},
                                     {0.3f, 0.6f, 0.9f, -1.0f}};
  const std::vector<Texel> out = Eval("fragColor = outPM(v.rgb, v.a);", inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const float a = std::min(std::max(inputs[i][3], 0.0f), 1.0f);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(out[i][c], std::min(std::max(inputs[i][c], 0.0f), 1.0f) * a, 1e-7f);
    EXPECT_EQ(out[i][3], a);
  }

  // over: top + under x (1 - top.a); under in the grid, top fixed.
  std::vector<Texel> unders;
  for (int i = 0; i < 16; ++i) {
    const float a = static_cast<float>(i) / 15.0f;
    unders.push_back({0.9f * a, 0.5f * a, 0.1f * a, a});
  }
  const std::vector<Texel> o = Eval("fragColor = over(vec4(0.1, 0.2, 0.05, 0.3), v);", unders);
  const float top[4] = {0.1f, 0.2f, 0.05f, 0.3f};
  for (size_t i = 0; i < unders.size(); ++i)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(o[i][c], top[c] + unders[i][c] * (1.0f - 0.3f), 1e-6f);
}

TEST_F(LibraryTest, SafePMRemovesNonFiniteAndKeepsRgbBelowAlpha) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Texel> bad;
  for (int c = 0; c < 4; ++c)
    for (float x : {nan, inf, -inf}) {
      Texel t{0.2f, 0.3f, 0.4f, 0.5f};
      t[c] = x;
      bad.push_back(t);
    }
  for (const Texel& t : Eval("fragColor = safePM(v);", bad))
    EXPECT_EQ(t, (Texel{0, 0, 0, 0})) << ToString(t);

  // A NaN made in the shader, not only one read from a texture.
  const std::vector<Texel> made =
      Eval("float z = v.x - v.y; fragColor = safePM(vec4(z / z, 0.5, 0.5, 1.0));",
           {{1.0f, 1.0f, 0, 0}});
  EXPECT_EQ(made[0], (Texel{0, 0, 0, 0}));

  const std::vector<Texel> bright = Eval("fragColor = safePM(v);", {{2.0f, 0.5f, 0.2f, 0.4f}});
  EXPECT_EQ(bright[0], (Texel{0.4f, 0.4f, 0.2f, 0.4f}));

  std::vector<Texel> wild;
  for (int i = 0; i < 256; ++i) {
    const float k = static_cast<float>(i);
    wild.push_back({std::sin(k) * 3.0f, std::cos(k * 1.3f) * 2.0f, std::sin(k * 0.7f) * 1.5f,
                    std::cos(k * 2.1f) * 1.2f});
  }
  const std::vector<Texel> safe = Eval("fragColor = safePM(v);", wild);
  for (size_t i = 0; i < wild.size(); ++i) {
    const float a = std::min(std::max(wild[i][3], 0.0f), 1.0f);
    EXPECT_EQ(safe[i][3], a);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(safe[i][c], std::min(std::min(std::max(wild[i][c], 0.0f), 1.0f), a))
          << ToString(wild[i]);
  }
}

// ---- input, mask and framework access

TEST_F(LibraryTest, MaskAtAndSrcRGB) {
  // A 4 x 1 input: opaque red, grey whose straight luma is exactly the key
  // (premultiplied at alpha 0.5), fully transparent white, half-alpha blue.
  const float key = 0.3f;
  Texture input(4, 1,
                {{1.0f, 0.0f, 0.0f, 1.0f},
                 {key * 0.5f, key * 0.5f, key * 0.5f, 0.5f},
                 {1.0f, 1.0f, 1.0f, 0.0f},
                 {0.0f, 0.0f, 0.25f, 0.5f}},
                GL_NEAREST);
  const std::vector<Texel> uvs = {{0.125f, 0.5f, 0, 0}, {0.375f, 0.5f, 0, 0}, {0.625f, 0.5f, 0, 0},
                                  {0.875f, 0.5f, 0, 0}};
  auto run = [&](float scope, float source) {
    return Eval("fragColor = vec4(maskAt(v.xy), srcRGB(v.xy));", uvs,
                {{0, input.Id(), "inputTexture"}}, [&](const Program& p) {
                  SetVec2(p, "maxUV", 1.0f, 1.0f);
                  SetFloat(p, "Scope", scope);
                  SetFloat(p, "Mask_Source", source);
                  SetFloat(p, "Luma_Key", key);
                });
  };
  // "Full Frame": 1 everywhere whatever the source.
  for (float source : {0.0f, 1.0f})
    for (const Texel& t : run(0.0f, source)) EXPECT_EQ(t[0], 1.0f);
  // "Person", "Alpha (QivAlpha)": the input alpha.
  const std::vector<Texel> alpha = run(1.0f, 0.0f);
  EXPECT_EQ(alpha[0][0], 1.0f);
  EXPECT_EQ(alpha[1][0], 0.5f);
  EXPECT_EQ(alpha[2][0], 0.0f);
  EXPECT_EQ(alpha[3][0], 0.5f);
  // "Person", "Luma Key": red (luma 0.299) just below the key 0.3 ramp
  // centre; grey at the key gives 0.5 (the luma weights sum to 1 within an
  // ulp, and the smoothstep slope 1.5 / 0.08 makes that ~1e-5); transparent
  // gives 0 whatever its colour.
  const std::vector<Texel> luma = run(1.0f, 1.0f);
  const float red = SmoothStep(key - 0.04f, key + 0.04f, 0.299f);
  EXPECT_NEAR(luma[0][0], red, 1e-5f);
  EXPECT_NEAR(luma[1][0], 0.5f, 1e-5f);
  EXPECT_EQ(luma[2][0], 0.0f);
  // srcRGB: straight colour, black where transparent.
  EXPECT_NEAR(luma[1][1], key, 1e-7f);
  EXPECT_EQ((Texel{luma[2][1], luma[2][2], luma[2][3], 0}), (Texel{0, 0, 0, 0}));
  EXPECT_NEAR(luma[3][3], 0.5f, 1e-7f);
}

TEST_F(LibraryTest, EchoAtPicksItsTextureAndOthersReadTheOldest) {
  Texture e0 = Texture::Constant(2, 2, {0.1f, 0, 0, 1});
  Texture e1 = Texture::Constant(2, 2, {0.2f, 0, 0, 1});
  Texture e2 = Texture::Constant(2, 2, {0.3f, 0, 0, 1});
  Texture e3 = Texture::Constant(2, 2, {0.4f, 0, 0, 1});
  const std::vector<Texel> indices = {{-1, 0.5f, 0.5f, 0}, {0, 0.5f, 0.5f, 0}, {1, 0.5f, 0.5f, 0},
                                      {2, 0.5f, 0.5f, 0},  {3, 0.5f, 0.5f, 0}, {4, -3.0f, 9.0f, 0}};
  const std::vector<Texel> out = Eval(
      "fragColor = echoAt(int(v.x), v.yz);", indices,
      {{9, e0.Id(), "echoTex0"}, {10, e1.Id(), "echoTex1"}, {11, e2.Id(), "echoTex2"},
       {12, e3.Id(), "echoTex3"}});
  const float expected[] = {0.4f, 0.1f, 0.2f, 0.3f, 0.4f, 0.4f};
  for (size_t i = 0; i < indices.size(); ++i)
    EXPECT_EQ(out[i][0], expected[i]) << "index " << indices[i][0];
}

TEST_F(LibraryTest, CellReadersClampTheTexelIndex) {
  std::vector<Texel> cells;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) cells.push_back({static_cast<float>(x), static_cast<float>(y), 0, 1});
  Texture state(4, 4, cells);  // linear filtering: texelFetch ignores it
  Texture pre(4, 4, cells);
  const std::vector<Texel> uvs = {{0.1f, 0.1f, 0, 0}, {0.26f, 0.74f, 0, 0}, {-0.5f, 1.5f, 0, 0},
                                  {0.999f, 0.0f, 0, 0}, {1.0f, 1.0f, 0, 0}};
  const std::vector<Texel> out =
      Eval("fragColor = vec4(stateCell(v.xy).rg, preCell(v.xy).rg);", uvs,
           {{8, state.Id(), "stateTex"}, {4, pre.Id(), "preTex"}});
  const float expected[][2] = {{0, 0}, {1, 2}, {0, 3}, {3, 0}, {3, 3}};
  for (size_t i = 0; i < uvs.size(); ++i) {
    EXPECT_EQ(out[i][0], expected[i][0]) << ToString(uvs[i]);
    EXPECT_EQ(out[i][1], expected[i][1]) << ToString(uvs[i]);
    EXPECT_EQ(out[i][2], expected[i][0]) << ToString(uvs[i]);
    EXPECT_EQ(out[i][3], expected[i][1]) << ToString(uvs[i]);
  }
}

TEST_F(LibraryTest, PhysicsAccessorsReadThePhysicsField) {
  Texture phys = Texture::Constant(4, 4, {0.25f, -0.5f, 0.01f, -0.02f});
  const std::vector<Texel> out = Eval(
      "fragColor = vec4(bodyVelP(v.xy), inertiaP(v.xy));", {{0.5f, 0.5f, 0, 0}},
      {{5, phys.Id(), "physField"}}, [](const Program& p) {
        SetVec2(p, "resolution", 1600.0f, 900.0f);
        SetFloat(p, "Inertia", 2.0f);
      });
  const float aspect = 1600.0f / 900.0f;
  EXPECT_NEAR(out[0][0], 0.25f * 1.6f * aspect, 1e-6f);
  EXPECT_NEAR(out[0][1], -0.5f * 1.6f, 1e-6f);
  EXPECT_NEAR(out[0][2], 0.01f * aspect * 2.0f, 1e-7f);
  EXPECT_NEAR(out[0][3], -0.02f * 2.0f, 1e-7f);
}

// ---- volume lighting and the rim tube

TEST_F(LibraryTest, Vol3DPassesAFlatKeyedInputThrough) {
  // All field channels constant, F.b at 1: the normal is (0, 0, 1), diffuse
  // exactly 1, rim and specular 0, occlusion 1, so lit = col and the mix
  // gives col back up to the rounding of mix(col, col, w) (an ulp or two).
  Texture field = Texture::Constant(16, 16, {1.0f, 1.0f, 1.0f, 0.6f});
  std::vector<Texel> inputs;
  for (int i = 0; i < 64; ++i) {
    const float k = static_cast<float>(i);
    inputs.push_back({0.5f + 0.5f * std::sin(k), 0.5f + 0.5f * std::cos(k * 0.7f),
                      0.5f + 0.5f * std::sin(k * 1.9f), static_cast<float>(i % 4) / 3.0f});
  }
  const std::vector<Texel> out = Eval(
      "vec2 uv = (gl_FragCoord.xy + 0.5) / vec2(64.0, 1.0);\n"
      "fragColor = vec4(vol3D(v.rgb, uv, v.a), 1.0);",
      inputs, {{1, field.Id(), "maskField"}},
      [](const Program& p) { SetVec2(p, "fieldTexel", 1.0f / 16, 1.0f / 16); });
  for (size_t i = 0; i < inputs.size(); ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(out[i][c], inputs[i][c], 3e-7f) << ToString(inputs[i]) << " channel " << c;

  // vol3DPM on the premultiplied colour keeps its alpha and its colour.
  const std::vector<Texel> pm = Eval(
      "fragColor = vol3DPM(vec4(v.rgb * 0.5, 0.5), vec2(0.5), 1.0);", inputs,
      {{1, field.Id(), "maskField"}},
      [](const Program& p) { SetVec2(p, "fieldTexel", 1.0f / 16, 1.0f / 16); });
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(pm[i][3], 0.5f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pm[i][c], inputs[i][c] * 0.5f, 3e-7f);
  }
}

// vol3D worked through in double precision, step by step: the field F at uv
// and its differences between the neighbours at +-2 texels in x and y.
struct Vec3 {
  double x, y, z;
};
Vec3 Normalised(Vec3 v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double SmoothStepD(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

std::array<double, 3> Vol3DReference(const std::array<double, 3>& col, const Texel& F,
                                     const Texel& dx, const Texel& dy, double amt) {
  if (amt <= 0.001) return col;
  const double bodyX = 0.65 * dx[2] + 0.35 * dx[1], bodyY = 0.65 * dy[2] + 0.35 * dy[1];
  const double keyed = F[0] >= 0.2f ? 1.0 : 0.0;
  const double lumaX = dx[3] * keyed, lumaY = dy[3] * keyed;
  const Vec3 N = Normalised({-(7.0 * bodyX + 1.2 * dx[0] + 1.8 * lumaX),
                             -(7.0 * bodyY + 1.2 * dy[0] + 1.8 * lumaY), 1.0});
  const Vec3 Ld = Normalised({-0.45, 0.55, 0.7});
  const Vec3 H = Normalised({Ld.x, Ld.y, Ld.z + 1.0});
  const double flatD = 0.3 + Ld.z, flatS = std::pow(H.z, 40.0);
  const double dif = (0.3 + std::clamp(Dot(N, Ld), 0.0, 1.0)) / flatD;
  const double rim = std::pow(1.0 - std::clamp(N.z, 0.0, 1.0), 1.6);
  const double spc = std::max(std::pow(std::clamp(Dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
  const double ao = 1.0 - F[2] >= 0.02 ? 0.55 + 0.45 * SmoothStepD(0.0, 0.6, F[2]) : 1.0;
  const double w = amt * SmoothStepD(0.02, 0.25, F[0] + 0.5 * F[1]);
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c) {
    const double lit = col[c] * dif * ao + (0.6 * col[c] + 0.4) * rim * 0.7 + spc * 0.55;
    out[c] = col[c] + (lit - col[c]) * w;
  }
  return out;
}

TEST_F(LibraryTest, Vol3DLightsByItsFormulaAndLeavesAmountZeroAlone) {
  // Fields whose channels are planes in texel units: a linear read at texel
  // centres gives the plane exactly, so F and its differences are known.
  struct Plane {
    Texel at0, perX, perY;  // value at texel (0, 0) and steps per texel
  };
  struct Case {
    const char* what;
    Plane field;
    std::array<float, 3> col;
    float amt;
  };
  const Case cases[] = {
      {"tilted body, full amount",
       {{1.0f, 0.3f, 0.4f, 0.3f}, {0.0f, 0.02f, 0.03f, 0.0f}, {0.0f, 0.0f, 0.01f, 0.02f}},
       {0.4f, 0.5f, 0.6f},
       1.0f},
      {"the same at half amount",
       {{1.0f, 0.3f, 0.4f, 0.3f}, {0.0f, 0.02f, 0.03f, 0.0f}, {0.0f, 0.0f, 0.01f, 0.02f}},
       {0.4f, 0.5f, 0.6f},
       0.5f},
      // A mask edge below 0.2: no luma relief, a partial fade-in.
      {"thin mask edge",
       {{0.0f, 0.0f, 0.3f, 0.2f}, {0.005f, 0.01f, -0.01f, 0.04f}, {0.003f, 0.0f, 0.0f, -0.03f}},
       {0.9f, 0.2f, 0.1f},
       1.0f},
      // Deep inside (b above 0.98): no occlusion; a steep slope gives rim light.
      {"steep, deep inside",
       {{1.0f, 1.0f, 0.985f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.08f}, {0.0f, 0.0f, 0.0f, 0.0f}},
       {0.2f, 0.3f, 0.7f},
       1.0f},
      // Tilted so that the normal lies near the half vector: specular.
      {"facing the half vector",
       {{1.0f, 0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0146f, 0.0f}, {0.0f, 0.0f, -0.0178f, 0.0f}},
       {0.3f, 0.3f, 0.3f},
       1.0f},
  };
  constexpr int kSide = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Texel> texels;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        Texel t;
        for (int ch = 0; ch < 4; ++ch)
          t[ch] = c.field.at0[ch] + c.field.perX[ch] * x + c.field.perY[ch] * y;
        texels.push_back(t);
      }
    Texture field(kSide, kSide, texels);
    // Three points, all 2 texels or more from the border.
    const int points[3][2] = {{7, 8}, {5, 10}, {10, 5}};
    std::vector<Texel> inputs;
    for (const auto& p : points)
      inputs.push_back({(p[0] + 0.5f) / kSide, (p[1] + 0.5f) / kSide, c.amt, 0.0f});
    const std::vector<Texel> out = Eval(
        "fragColor = vec4(vol3D(vec3(" + std::to_string(c.col[0]) + ", " +
            std::to_string(c.col[1]) + ", " + std::to_string(c.col[2]) + "), v.xy, v.z), 1.0);",
        inputs, {{1, field.Id(), "maskField"}},
        [](const Program& p) { SetVec2(p, "fieldTexel", 1.0f / kSide, 1.0f / kSide); });
    for (size_t i = 0; i < inputs.size(); ++i) {
      const int x = points[i][0], y = points[i][1];
      const Texel& F = texels[static_cast<size_t>(y * kSide + x)];
      Texel dx, dy;
      for (int ch = 0; ch < 4; ++ch) {
        dx[ch] = 4.0f * c.field.perX[ch];
        dy[ch] = 4.0f * c.field.perY[ch];
      }
      const std::array<double, 3> want =
          Vol3DReference({c.col[0], c.col[1], c.col[2]}, F, dx, dy, c.amt);
      // Float arithmetic through powers up to 40: 2e-5.
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(out[i][ch], want[ch], 2e-5) << "texel " << x << ", " << y << " channel " << ch;
      bool lit = false;
      for (int ch = 0; ch < 3; ++ch) lit = lit || std::fabs(want[ch] - c.col[ch]) > 0.01;
      EXPECT_TRUE(lit) << "the case does not light its point";
    }
  }

  // At amount 0 the colour comes back exactly, whatever the field.
  std::vector<Texel> ramp;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float u = static_cast<float>(x) / 15.0f;
      ramp.push_back({u, u, u, 0.5f});
    }
  Texture field(16, 16, ramp);
  const std::vector<Texel> out = Eval("fragColor = vec4(vol3D(v.rgb, vec2(0.5), v.a), 1.0);",
                                      {{0.4f, 0.5f, 0.6f, 0.0f}}, {{1, field.Id(), "maskField"}},
                                      [](const Program& p) {
                                        SetVec2(p, "fieldTexel", 1.0f / 16, 1.0f / 16);
                                      });
  EXPECT_EQ(out[0][0], 0.4f);
  EXPECT_EQ(out[0][1], 0.5f);
  EXPECT_EQ(out[0][2], 0.6f);
}

// The normal distribution function, for the blurs of a straight edge.
double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

TEST_F(LibraryTest, RimTubeIsTransparentWithoutWidthOrFarFromTheOutline) {
  // Nothing of a person anywhere: the blurs are 0, far below the tube.
  Texture empty = Texture::Constant(64, 16, {0, 0, 0, 0});
  // A straight edge along the columns, the person to the right, its depth
  // below the outline d = x - 29.88 texels: the blurs (sigma 2 and 12) of
  // such an edge are Phi(d / 2) and Phi(d / 12), and the middle of the
  // picture lies where the large blur is 0.5 + 0.2 x 0.35, the tube's centre
  // level on a wide body.
  std::vector<Texel> edge;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      const double d = x + 0.5 - 32.0 + 12.0 * 0.17637;  // Phi(0.17637) = 0.57
      edge.push_back({1.0f, static_cast<float>(Phi(d / 2.0)), static_cast<float>(Phi(d / 12.0)),
                      0.5f});
    }
  Texture onLine(64, 16, edge);
  // And the same depth as a constant: a ridge as wide as the tube's centre
  // depth, too thin for the tube, which would fill it.
  Texture thin = Texture::Constant(64, 16, edge[32]);
  const std::vector<Texel> widths = {{0.0f, 0, 0, 0}, {0.5f, 0, 0, 0}, {1.0f, 0, 0, 0}};
  const std::string call =
      "fragColor = rimTube3(vec2(0.5), v.x, vec3(0.2), vec3(0.8), vec3(1.0), 0.9, 0.35, 0.55);";
  auto setUniforms = [](const Program& p) {
    SetVec2(p, "fieldTexel", 1.0f / 64, 1.0f / 16);
    SetVec2(p, "resolution", 640.0f, 360.0f);
  };
  for (const Texel& t : Eval(call, widths, {{1, thin.Id(), "maskField"}}, setUniforms))
    EXPECT_LT(t[3], 0.5f);
  for (const Texel& t : Eval(call, widths, {{1, empty.Id(), "maskField"}}, setUniforms))
    EXPECT_EQ(t, (Texel{0, 0, 0, 0}));
  // On the tube's centre line with a width: covered (Scope is 0 here, so the
  // person's mask is 1 everywhere and does not clip the tube).
  const std::vector<Texel> on = Eval(call, widths, {{1, onLine.Id(), "maskField"}}, setUniforms);
  EXPECT_EQ(on[0], (Texel{0, 0, 0, 0}));
  for (size_t i = 1; i < on.size(); ++i) {
    EXPECT_GT(on[i][3], 0.5f);
    for (int c = 0; c < 3; ++c) EXPECT_LE(on[i][c], on[i][3] * 3.0f);  // finite, premultiplied
  }
}

TEST_F(LibraryTest, FieldGradPointsInwards) {
  // Channel b rises with x: the gradient points to +x with the ramp's slope.
  std::vector<Texel> ramp;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ramp.push_back({0, 0, (static_cast<float>(x) + 0.5f) / 16.0f, 0});
  Texture field(16, 16, ramp);
  const std::vector<Texel> out = Eval("fragColor = vec4(fieldGrad(vec2(0.5), 2), fieldGrad(vec2(0.5), 0));",
                                      {{0, 0, 0, 0}}, {{1, field.Id(), "maskField"}},
                                      [](const Program& p) { SetVec2(p, "fieldTexel", 1.0f / 16, 1.0f / 16); });
  // Differences of linear reads over 3 texels divided by 3/16: 1e-5.
  EXPECT_NEAR(out[0][0], 1.0f, 1e-5f);
  EXPECT_NEAR(out[0][1], 0.0f, 1e-5f);
  EXPECT_EQ(out[0][2], 0.0f);
  EXPECT_EQ(out[0][3], 0.0f);
}

TEST_F(LibraryTest, HudOverCompositesAPremultipliedHud) {
  const std::vector<Texel> inputs = {{0.2f, 0.4f, 0.6f, 0.5f}, {0.2f, 0.4f, 0.6f, 0.0f}};
  const std::vector<Texel> out = Eval(
      "vec3 col = v.rgb; float alpha = v.a; hudOver(col, alpha, vec4(0.3, 0.0, 0.0, 0.5));\n"
      "fragColor = vec4(col, alpha);",
      inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const float a = inputs[i][3];
    const float na = 0.5f + a * 0.5f;
    const float hud[3] = {0.3f, 0.0f, 0.0f};
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(out[i][c], (hud[c] + inputs[i][c] * a * 0.5f) / na, 1e-6f);
    EXPECT_NEAR(out[i][3], na, 1e-7f);
  }
}

}  // namespace
