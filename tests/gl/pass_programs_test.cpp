// The framework's fixed pass programs on llvmpipe: each compiles and links
// with the pass vertex text and, on a small hand-made input, writes what its
// algorithm gives.
//
// Inputs are RGBA32F textures and the targets RGBA32F, and the tests place
// every filtered read on a texel centre wherever the algorithm allows, so the
// values are exact up to float rounding of the shader arithmetic. Tolerances:
//   kExact 1e-6: plain float arithmetic on values of order 1 (a few ulps);
//   kTranscendental 2e-5: results that go through exp, sin or cos, whose
//     llvmpipe approximations differ from the C library by up to a few 1e-6
//     relative.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/FieldGroup.h"
#include "framework/analysis/Physics.h"
#include "framework/analysis/Stabilisers.h"
#include "fxshaders.h"
#include "tests/gl/GlslHarness.h"

namespace {

using glsltest::Binding;
using glsltest::Program;
using glsltest::SetFloat;
using glsltest::SetVec2;
using glsltest::Texel;
using glsltest::Texture;
using glsltest::ToString;

constexpr float kExact = 1e-6f;
constexpr float kTranscendental = 2e-5f;
// The blurs read two neighbouring texels in one filtered read; llvmpipe
// weighs the two with 8-bit fractions, 1/512 of the pair's weight at worst.
constexpr float kPairedTaps = 5e-4f;

float SmoothStep(float a, float b, float x) {
  float t = std::min(std::max((x - a) / (b - a), 0.0f), 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

float Lum(const Texel& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

const Texel& At(const std::vector<Texel>& image, int width, int x, int y) {
  return image[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

void ExpectTexel(const Texel& actual, const Texel& expected, float tolerance,
                 const std::string& where) {
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(actual[c], expected[c], tolerance)
        << where << " channel " << c << ": got " << ToString(actual) << ", want "
        << ToString(expected);
}

class PassProgramTest : public glsltest::GlTest {
 protected:
  Program BuildPass(std::string_view fragment) {
    Program program;
    std::string log;
    EXPECT_TRUE(program.Build(glsltest::PassVertexText(), std::string(fragment), &log)) << log;
    return program;
  }
};

// ---- compile and link

TEST_F(PassProgramTest, EveryPassProgramCompilesAndLinks) {
  const std::string physicsText = fx::PhysicsStepText();
  const std::string historyText = fx::MotionHistoryText();
  const std::pair<const char*, std::string_view> passes[] = {
      {"mask_downsample", fxglsl::mask_downsample},
      {"field_blur", fxglsl::field_blur},
      {"input_stabiliser", fxglsl::input_stabiliser},
      {"field_smooth", fxglsl::field_smooth},
      {"motion", fxglsl::motion},
      {"motion_history", historyText},
      {"physics_signal", fxglsl::physics_signal},
      {"physics", physicsText},
      {"inertia_lowpass", fxglsl::inertia_lowpass},
      {"copy", fxglsl::copy},
      {"history_copy", fxglsl::history_copy},
  };
  for (const auto& pass : passes) {
    Program program;
    std::string log;
    EXPECT_TRUE(program.Build(glsltest::PassVertexText(), std::string(pass.second), &log))
        << pass.first << ": " << log;
  }
}

// The uniform names the host side binds are
// active in their programs.
TEST_F(PassProgramTest, UniformsTheHostBindsAreActive) {
  const std::string physicsText = fx::PhysicsStepText();
  const std::string historyText = fx::MotionHistoryText();
  const std::pair<std::string_view, std::vector<const char*>> expected[] = {
      {fxglsl::mask_downsample, {"inputTexture", "maxUV", "fieldTexel", "maskMode", "lumaKey"}},
      {fxglsl::field_blur, {"src", "dir", "passIndex"}},
      {fxglsl::input_stabiliser, {"inputTexture", "prevTex", "amin", "warm"}},
      {fxglsl::field_smooth, {"curTex", "prevTex", "amin", "warm"}},
      {fxglsl::motion, {"fieldTex", "prevTex", "fieldTexel", "sens", "decay", "warm"}},
      {historyText, {"curTex", "prevTex", "histTex", "texel", "thr", "decay", "warm"}},
      {fxglsl::physics_signal, {"fieldTex", "physVTex", "fieldTexel", "dt", "pad"}},
      {physicsText,
       {"fieldTex", "physTex", "physVTex", "signalTex", "signalUV", "fieldTexel", "dt", "warm",
        "inertia"}},
      {fxglsl::inertia_lowpass, {"physTex", "aspYX"}},
      {fxglsl::copy, {"src"}},
      {fxglsl::history_copy, {"inputTexture", "maxUV"}},
  };
  for (const auto& pass : expected) {
    Program program = BuildPass(pass.first);
    for (const char* name : pass.second)
      EXPECT_GE(program.Location(name), 0) << name << " is not an active uniform";
  }
}

// ---- mask downsample

// An 8 x 8 input into a 4 x 4 field: the four taps a quarter field texel from
// the centre land exactly on the centres of the 2 x 2 input texels under it.
std::vector<Texel> DownsampleInput(float alpha) {
  std::vector<Texel> input;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const float r = 0.1f + 0.1f * static_cast<float>(x);
      const float g = 0.05f + 0.11f * static_cast<float>(y);
      const float b = 0.3f + 0.07f * static_cast<float>((x + y) % 5);
      input.push_back({r * alpha, g * alpha, b * alpha, alpha});
    }
  return input;
}

// The downsample of the 2 x 2 input texels under field texel (x, y).
Texel DownsampleReference(const std::vector<Texel>& input, int x, int y, int mode, float key) {
  float m = 0.0f, l = 0.0f;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const Texel& c = At(input, 8, 2 * x + i, 2 * y + j);
      const float luma =
          c[3] > 1e-4f ? Lum({c[0] / c[3], c[1] / c[3], c[2] / c[3], 1.0f}) : 0.0f;
      if (mode == 1)
        m += SmoothStep(key - 0.04f, key + 0.04f, luma) * (c[3] < 1e-4f ? 0.0f : 1.0f);
      else if (mode == 2)
        m += 1.0f;
      else
        m += c[3];
      l += luma * c[3];
    }
  return {m * 0.25f, 0.0f, 0.0f, l * 0.25f};
}

TEST_F(PassProgramTest, DownsampleModes) {
  std::vector<Texel> quarter = DownsampleInput(1.0f);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (x >= 4 || y >= 4) quarter[static_cast<size_t>(y * 8 + x)] = {1, 1, 1, 1};
  struct Case {
    const char* what;
    std::vector<Texel> input;
    int mode;
    float key;
    float maxUV;  // both axes
    int size;     // field size, both axes
    float tolerance;
  };
  // The luma key's smoothstep slope is 1.5 / 0.08: a few ulps of luma become
  // ~1e-5 there; elsewhere the values are plain sums of products.
  const Case cases[] = {
      {"opaque, alpha: full mask, mean luma", DownsampleInput(1.0f), 0, 0.12f, 1.0f, 4, kExact},
      {"half alpha, luma key", DownsampleInput(0.5f), 1, 0.45f, 1.0f, 4, 2e-5f},
      {"half alpha, full frame", DownsampleInput(0.5f), 2, 0.45f, 1.0f, 4, kExact},
      // Colour where alpha is 0 (not a valid premultiplied colour) is ignored.
      {"transparent, alpha", std::vector<Texel>(64, Texel{0.7f, 0.7f, 0.7f, 0.0f}), 0, 0.12f, 1.0f,
       4, kExact},
      {"transparent, luma key", std::vector<Texel>(64, Texel{0.7f, 0.7f, 0.7f, 0.0f}), 1, 0.12f,
       1.0f, 4, kExact},
      // Only the visible lower-left quarter is read; the rest is white.
      {"visible image only", quarter, 0, 0.12f, 0.5f, 2, kExact},
  };
  Program program = BuildPass(fxglsl::mask_downsample);
  for (const Case& c : cases) {
    Texture input(8, 8, c.input);
    const std::vector<Texel> out = glsltest::Draw(
        program, c.size, c.size, {{0, input.Id(), "inputTexture"}}, [&](const Program& p) {
          SetVec2(p, "maxUV", c.maxUV, c.maxUV);
          SetVec2(p, "fieldTexel", 1.0f / static_cast<float>(c.size), 1.0f / static_cast<float>(c.size));
          SetFloat(p, "maskMode", static_cast<float>(c.mode));
          SetFloat(p, "lumaKey", c.key);
        });
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x)
        ExpectTexel(At(out, c.size, x, y), DownsampleReference(c.input, x, y, c.mode, c.key),
                    c.tolerance,
                    std::string(c.what) + ", texel " + std::to_string(x) + "," + std::to_string(y));
  }
}

// ---- separable field blur

TEST_F(PassProgramTest, HorizontalBlurSpreadsAnImpulseWithBothKernels) {
  Program program = BuildPass(fxglsl::field_blur);
  const int w = 64, h = 2, at = 30;
  std::vector<Texel> texels(static_cast<size_t>(w * h), Texel{0.0f, 0.5f, 0.5f, 0.25f});
  for (int y = 0; y < h; ++y) texels[static_cast<size_t>(y * w + at)][0] = 1.0f;
  Texture src(w, h, texels);
  const std::vector<Texel> out =
      glsltest::Draw(program, w, h, {{0, src.Id(), "src"}}, [&](const Program& p) {
        SetVec2(p, "dir", 1.0f / w, 0.0f);
        SetFloat(p, "passIndex", 0.0f);
      });

  double smallTotal = 0.0, largeTotal = 0.0;
  for (int i = -4; i <= 4; ++i) smallTotal += std::exp(-i * i / 8.0);
  for (int i = -21; i <= 21; ++i) largeTotal += std::exp(-i * i / 288.0);
  for (int x = 0; x < w; ++x) {
    const int d = x - at;
    const float small = std::abs(d) <= 4 ? static_cast<float>(std::exp(-d * d / 8.0) / smallTotal)
                                         : 0.0f;
    const float large =
        std::abs(d) <= 21 ? static_cast<float>(std::exp(-d * d / 288.0) / largeTotal) : 0.0f;
    const float r = d == 0 ? 1.0f : 0.0f;
    for (int y = 0; y < h; ++y)
      ExpectTexel(At(out, w, x, y), {r, small, large, 0.25f}, kPairedTaps,
                  "x " + std::to_string(x));
  }
}

TEST_F(PassProgramTest, VerticalBlurSpreadsGreenAndBlueAndPassesRedAndAlpha) {
  Program program = BuildPass(fxglsl::field_blur);
  const int w = 2, h = 64, at = 33;
  std::vector<Texel> texels(static_cast<size_t>(w * h), Texel{0.75f, 0.0f, 0.0f, 0.125f});
  for (int x = 0; x < w; ++x) texels[static_cast<size_t>(at * w + x)] = {0.75f, 1.0f, 0.5f, 0.125f};
  Texture src(w, h, texels);
  const std::vector<Texel> out =
      glsltest::Draw(program, w, h, {{0, src.Id(), "src"}}, [&](const Program& p) {
        SetVec2(p, "dir", 0.0f, 1.0f / h);
        SetFloat(p, "passIndex", 1.0f);
      });
  double smallTotal = 0.0, largeTotal = 0.0;
  for (int i = -4; i <= 4; ++i) smallTotal += std::exp(-i * i / 8.0);
  for (int i = -21; i <= 21; ++i) largeTotal += std::exp(-i * i / 288.0);
  for (int y = 0; y < h; ++y) {
    const int d = y - at;
    const float small = std::abs(d) <= 4 ? static_cast<float>(std::exp(-d * d / 8.0) / smallTotal)
                                         : 0.0f;
    const float large =
        std::abs(d) <= 21 ? static_cast<float>(0.5 * std::exp(-d * d / 288.0) / largeTotal)
                          : 0.0f;
    for (int x = 0; x < w; ++x)
      ExpectTexel(At(out, w, x, y), {0.75f, small, large, 0.125f}, kPairedTaps,
                  "y " + std::to_string(y));
  }
}

TEST_F(PassProgramTest, BlurOfAConstantStaysConstantAtTheBorders) {
  Program program = BuildPass(fxglsl::field_blur);
  Texture src = Texture::Constant(16, 16, {1.0f, 1.0f, 1.0f, 0.3f});
  for (float pass : {0.0f, 1.0f}) {
    const std::vector<Texel> out =
        glsltest::Draw(program, 16, 16, {{0, src.Id(), "src"}}, [&](const Program& p) {
          SetVec2(p, "dir", pass < 0.5f ? 1.0f / 16 : 0.0f, pass < 0.5f ? 0.0f : 1.0f / 16);
          SetFloat(p, "passIndex", pass);
        });
    for (const Texel& t : out) ExpectTexel(t, {1.0f, 1.0f, 1.0f, 0.3f}, kExact, "constant");
  }
}

// ---- input stabiliser

std::vector<Texel> RunStabiliser(Program& program, const Texel& current, const Texel& previous,
                                 float amin, float warm) {
  Texture cur = Texture::Constant(4, 4, current);
  Texture prev = Texture::Constant(4, 4, previous);
  return glsltest::Draw(program, 4, 4, {{0, cur.Id(), "inputTexture"}, {1, prev.Id(), "prevTex"}},
                        [&](const Program& p) {
                          SetFloat(p, "amin", amin);
                          SetFloat(p, "warm", warm);
                        });
}

TEST_F(PassProgramTest, StabiliserMovesASmallAlphaStepByTheMinimumRate) {
  Program program = BuildPass(fxglsl::input_stabiliser);
  // Straight colour (0.2, 0.4, 0.8); alpha 0.5 -> 0.6 at Edge_Smooth 0.8 and
  // 60 fps (amin 0.28): 0.5 + 0.1 x (0.28 + smoothstep(0.1, 0.45, 0.1)) = 0.528.
  const Texel current{0.2f * 0.6f, 0.4f * 0.6f, 0.8f * 0.6f, 0.6f};
  const Texel previous{0.5f, 0.5f, 0.5f, 0.5f};
  const std::vector<Texel> out = RunStabiliser(program, current, previous, 0.28f, 1.0f);
  for (const Texel& t : out)
    ExpectTexel(t, {0.2f * 0.528f, 0.4f * 0.528f, 0.8f * 0.528f, 0.528f}, kExact, "0.5 -> 0.6");
}

TEST_F(PassProgramTest, StabiliserWarmUpPassesTheInputThrough) {
  Program program = BuildPass(fxglsl::input_stabiliser);
  const Texel current{0.12f, 0.24f, 0.48f, 0.6f};
  const std::vector<Texel> out = RunStabiliser(program, current, {0.5f, 0.5f, 0.5f, 0.5f}, 0.28f, 0.0f);
  for (const Texel& t : out) ExpectTexel(t, current, kExact, "warm 0");
}

TEST_F(PassProgramTest, StabiliserLargeStepPassesAndFadingPixelKeepsPreviousColour) {
  Program program = BuildPass(fxglsl::input_stabiliser);
  // 0 -> 1 passes in one frame.
  const std::vector<Texel> up =
      RunStabiliser(program, {0.3f, 0.6f, 0.9f, 1.0f}, {0, 0, 0, 0}, 0.28f, 1.0f);
  for (const Texel& t : up) ExpectTexel(t, {0.3f, 0.6f, 0.9f, 1.0f}, kExact, "0 -> 1");
  // 0.3 -> 0 keeps 0.3 - 0.3 (0.28 + smoothstep(0.1, 0.45, 0.3)) = 0.034, in
  // the previous frame's straight colour (0.5, 0.25, 1).
  const float f = 0.28f + SmoothStep(0.1f, 0.45f, 0.3f);
  const float alpha = 0.3f + (0.0f - 0.3f) * f;
  EXPECT_NEAR(alpha, 0.034f, 5e-4f);
  const std::vector<Texel> down =
      RunStabiliser(program, {0, 0, 0, 0}, {0.15f, 0.075f, 0.3f, 0.3f}, 0.28f, 1.0f);
  for (const Texel& t : down)
    ExpectTexel(t, {0.5f * alpha, 0.25f * alpha, 1.0f * alpha, alpha}, kExact, "0.3 -> 0");
}

// ---- field temporal smoothing

TEST_F(PassProgramTest, FieldSmoothingFiltersEachChannel) {
  Program program = BuildPass(fxglsl::field_smooth);
  const Texel current{0.6f, 0.2f, 1.0f, 0.3f};
  const Texel previous{0.5f, 0.6f, 0.0f, 0.3f};
  Texture cur = Texture::Constant(4, 4, current);
  Texture prev = Texture::Constant(4, 4, previous);
  auto run = [&](float amin, float warm) {
    return glsltest::Draw(program, 4, 4, {{0, cur.Id(), "curTex"}, {1, prev.Id(), "prevTex"}},
                          [&](const Program& p) {
                            SetFloat(p, "amin", amin);
                            SetFloat(p, "warm", warm);
                          });
  };
  Texel expected;
  for (int c = 0; c < 4; ++c) {
    const float f = std::min(
        std::max(0.28f + SmoothStep(0.06f, 0.35f, std::abs(current[c] - previous[c])), 0.0f), 1.0f);
    expected[c] = previous[c] * (1.0f - f) + current[c] * f;
  }
  // Change 0.1: partly; 0.4: at once (f clamps to 1); 1.0: at once; 0: stays.
  EXPECT_NEAR(expected[1], 0.2f, kExact);
  EXPECT_NEAR(expected[2], 1.0f, kExact);
  for (const Texel& t : run(0.28f, 1.0f)) ExpectTexel(t, expected, kExact, "amin 0.28");
  for (const Texel& t : run(0.28f, 0.0f)) ExpectTexel(t, current, kExact, "warm 0");
  for (const Texel& t : run(1.0f, 1.0f)) ExpectTexel(t, current, kExact, "amin 1");
}

// ---- motion

struct MotionCase {
  float luma;        // the raw mask field's luma (its a), everywhere
  Texel previous;    // the previous motion texel, everywhere
  float sens, decay, warm;
};

std::vector<Texel> RunMotion(Program& program, const MotionCase& m) {
  Texture field = Texture::Constant(8, 8, {1.0f, 0.0f, 0.0f, m.luma});
  Texture prev = Texture::Constant(8, 8, m.previous);
  return glsltest::Draw(program, 8, 8, {{0, field.Id(), "fieldTex"}, {1, prev.Id(), "prevTex"}},
                        [&](const Program& p) {
                          SetVec2(p, "fieldTexel", 1.0f / 8, 1.0f / 8);
                          SetFloat(p, "sens", m.sens);
                          SetFloat(p, "decay", m.decay);
                          SetFloat(p, "warm", m.warm);
                        });
}

TEST_F(PassProgramTest, MotionRawAndHistory) {
  Program program = BuildPass(fxglsl::motion);
  const float lc = 0.5f;
  // A luma change of 0.3 at sensitivity 0.6 (threshold 0.0632): full motion.
  for (const Texel& t : RunMotion(program, {lc, {0.0f, 0.0f, 0.2f, 1.0f}, 0.6f, 0.9f, 1.0f}))
    ExpectTexel(t, {1.0f, 1.0f, lc, 1.0f}, kExact, "moving");
  // The same during warm-up: no raw motion, the old history fades.
  for (const Texel& t : RunMotion(program, {lc, {0.4f, 0.0f, 0.2f, 1.0f}, 0.6f, 0.9f, 0.0f}))
    ExpectTexel(t, {0.4f * 0.9f, 0.0f, lc, 1.0f}, kExact, "warm 0");
  // A static input: raw 0, history decays by `decay`.
  for (const Texel& t : RunMotion(program, {lc, {0.8f, 0.3f, lc, 1.0f}, 0.6f, 0.9f, 1.0f}))
    ExpectTexel(t, {0.8f * 0.9f, 0.0f, lc, 1.0f}, kExact, "static");
  // A change of 0.1 inside the smoothstep ramp.
  const float thr = 0.14f + (0.012f - 0.14f) * 0.6f;
  const float raw = SmoothStep(thr, 2.5f * thr + 0.02f, std::abs(lc - (lc - 0.1f)));
  ASSERT_GT(raw, 0.05f);
  ASSERT_LT(raw, 0.95f);
  for (const Texel& t :
       RunMotion(program, {lc, {0.0f, 0.0f, lc - 0.1f, 1.0f}, 0.6f, 0.9f, 1.0f}))
    ExpectTexel(t, {raw, raw, lc, 1.0f}, 2e-5f, "ramp");  // slope ~13: a few ulps of luma
}

TEST_F(PassProgramTest, MotionHistorySpreadsToTheFourNeighbours) {
  Program program = BuildPass(fxglsl::motion);
  const float lc = 0.5f;
  // Static input; history 1 in one texel of the previous field.
  std::vector<Texel> prevTexels(64, Texel{0.0f, 0.0f, lc, 1.0f});
  prevTexels[static_cast<size_t>(3 * 8 + 3)][0] = 1.0f;
  Texture field = Texture::Constant(8, 8, {1.0f, 0.0f, 0.0f, lc});
  Texture prev(8, 8, prevTexels);
  const std::vector<Texel> out = glsltest::Draw(
      program, 8, 8, {{0, field.Id(), "fieldTex"}, {1, prev.Id(), "prevTex"}},
      [&](const Program& p) {
        SetVec2(p, "fieldTexel", 1.0f / 8, 1.0f / 8);
        SetFloat(p, "sens", 0.6f);
        SetFloat(p, "decay", 0.5f);
        SetFloat(p, "warm", 1.0f);
      });
  // Centre: mix(1, 0, 0.5) x 0.5; each neighbour: mix(0, 0.25, 0.5) x 0.5.
  EXPECT_NEAR(At(out, 8, 3, 3)[0], 0.25f, kExact);
  EXPECT_NEAR(At(out, 8, 2, 3)[0], 0.0625f, kExact);
  EXPECT_NEAR(At(out, 8, 4, 3)[0], 0.0625f, kExact);
  EXPECT_NEAR(At(out, 8, 3, 2)[0], 0.0625f, kExact);
  EXPECT_NEAR(At(out, 8, 3, 4)[0], 0.0625f, kExact);
  EXPECT_NEAR(At(out, 8, 4, 4)[0], 0.0f, kExact);
}

// ---- motion history for the reveal

TEST_F(PassProgramTest, MotionHistoryCountsChangedTexelsAndDecays) {
  Program program = BuildPass(fx::MotionHistoryText());
  const int n = 8;
  // This frame a 3 x 3 opaque block appears at (2..4, 2..4); the previous
  // frame was empty. The old history is 0.4 everywhere.
  std::vector<Texel> cur(static_cast<size_t>(n * n), Texel{0, 0, 0, 0});
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x) cur[static_cast<size_t>(y * n + x)] = {0.5f, 0.5f, 0.5f, 1.0f};
  Texture curTex(n, n, cur);
  Texture prevTex = Texture::Constant(n, n, {0, 0, 0, 0});
  Texture histTex = Texture::Constant(n, n, {0.4f, 0.0f, 0.0f, 1.0f});
  auto run = [&](float warm) {
    return glsltest::Draw(
        program, n, n,
        {{0, curTex.Id(), "curTex"}, {1, prevTex.Id(), "prevTex"}, {2, histTex.Id(), "histTex"}},
        [&](const Program& p) {
          SetVec2(p, "texel", 1.0f / n, 1.0f / n);
          SetFloat(p, "thr", 0.14f - 0.11f * 0.6f);
          SetFloat(p, "decay", 0.9f);
          SetFloat(p, "warm", warm);
        });
  };
  const std::vector<Texel> out = run(1.0f);
  const float hb = 0.5f * 0.4f + 0.125f * 4.0f * 0.4f;
  auto expect = [&](int x, int y, float count) {
    const float raw = SmoothStep(2.5f, 5.0f, count);
    ExpectTexel(At(out, n, x, y), {std::max(raw, hb * 0.9f), raw, 0.0f, 1.0f}, kExact,
                "texel " + std::to_string(x) + "," + std::to_string(y));
  };
  expect(3, 3, 9.0f);  // inside: nine changed
  expect(2, 2, 4.0f);  // block corner: four of nine
  expect(3, 1, 3.0f);  // below the block's middle: three
  expect(1, 1, 1.0f);  // diagonal outside: one
  expect(6, 6, 0.0f);  // far away: history decays
  for (const Texel& t : run(0.0f)) EXPECT_NEAR(t[1], 0.0f, kExact) << "warm 0 gives no raw motion";
}

// ---- body physics

// One physics step as the framework runs it: the signal program writes the
// tracking signal's gradient and change over the field and a border of one
// texel, then the physics program writes the spring state (location 0) and
// the physics field (location 1) in one draw.
struct PhysicsStep {
  std::vector<Texel> spring;  // rg spring velocity, b g and a a of the field
  std::vector<Texel> phys;    // rg velocity, ba displacement
};

struct PhysicsInputs {
  int width, height;
  const Texture& field;   // mask field of this frame
  const Texture& phys;    // physics field: rg velocity, ba displacement
  const Texture& spring;  // spring state: rg spring velocity, b, a stored signal
  float dt, warm, inertia;
};

struct PhysicsPrograms {
  Program signal, step;
};

PhysicsStep RunPhysicsStep(const PhysicsPrograms& programs, const PhysicsInputs& in) {
  const float texel[2] = {1.0f / static_cast<float>(in.width), 1.0f / static_cast<float>(in.height)};
  constexpr int kPad = fx::PhysicsPairs::kSignalPad;
  const int across = in.width + 2 * kPad, down = in.height + 2 * kPad;
  const Texture signal(
      across, down,
      glsltest::Draw(programs.signal, across, down,
                     {{0, in.field.Id(), "fieldTex"}, {1, in.spring.Id(), "physVTex"}},
                     [&](const Program& p) {
                       SetVec2(p, "fieldTexel", texel[0], texel[1]);
                       SetFloat(p, "dt", in.dt);
                       SetInt(p, "pad", kPad);
                     }));
  PhysicsStep step;
  std::vector<std::vector<Texel>> out = glsltest::DrawTargets(
      programs.step, in.width, in.height, 2,
      {{0, in.field.Id(), "fieldTex"},
       {1, in.phys.Id(), "physTex"},
       {2, in.spring.Id(), "physVTex"},
       {4, signal.Id(), "signalTex"}},
      [&](const Program& p) {
        SetVec2(p, "fieldTexel", texel[0], texel[1]);
        SetFloat(p, "dt", in.dt);
        SetFloat(p, "warm", in.warm);
        SetFloat(p, "inertia", in.inertia);
        glUniform4fv(p.Location("signalUV"), 1, fx::PhysicsPairs::SignalUV(across, down).data());
      });
  step.spring = std::move(out[0]);
  step.phys = std::move(out[1]);
  return step;
}

struct PhysicsCase {
  Texel field;     // mask field, everywhere
  Texel phys;      // physics field: rg velocity, ba displacement
  Texel spring;    // spring state: rg spring velocity, b, a stored signal
  float dt, warm, inertia;
};

class PhysicsPassTest : public PassProgramTest {
 protected:
  void SetUp() override {
    PassProgramTest::SetUp();
    programs.signal = BuildPass(fxglsl::physics_signal);
    programs.step = BuildPass(fx::PhysicsStepText());
  }
  PhysicsStep Run(const PhysicsInputs& in) { return RunPhysicsStep(programs, in); }
  // Every input constant over a 16 x 16 field.
  PhysicsStep Run(const PhysicsCase& c) {
    Texture field = Texture::Constant(16, 16, c.field);
    Texture phys = Texture::Constant(16, 16, c.phys);
    Texture spring = Texture::Constant(16, 16, c.spring);
    return Run({16, 16, field, phys, spring, c.dt, c.warm, c.inertia});
  }
  PhysicsPrograms programs;
};

// A uniform field has no gradient (tr = 0, no measured flow): the velocity
// relaxes from its neighbours (all equal here) by `keep`, and the spring is
// driven by the resulting deceleration.
TEST_F(PhysicsPassTest, OnAUniformField) {
  const PhysicsCase c{{1.0f, 1.0f, 1.0f, 0.5f},
                      {0.5f, -0.25f, 0.01f, -0.02f},
                      {0.1f, 0.0f, 1.0f, 0.5f},
                      1.0f / 60.0f,
                      1.0f,
                      1.0f};
  // C++ reference of steps 7 to 13 (inside = 1 since F.g = 1).
  const double dt = c.dt;
  const double keep = std::exp(-dt * 1.5);
  const double vel[2] = {c.phys[0] * keep, c.phys[1] * keep};
  double sv[2], D[2];
  const double k = 101.0, damping = 2.0 * 0.35 * std::sqrt(k);
  for (int i = 0; i < 2; ++i) {
    const double acc = std::min(std::max((vel[i] - c.phys[i]) / dt, -6.0), 6.0);
    sv[i] = c.spring[i] + (-k * c.phys[2 + i] - damping * c.spring[i] - 3.0 * acc * c.inertia) * dt;
    D[i] = std::min(std::max(c.phys[2 + i] + sv[i] * dt, -0.08), 0.08);
  }
  const PhysicsStep step = Run(c);
  // Through exp (keep) and a division by dt: a few 1e-7 of exp error in keep
  // becomes ~1e-5 in acc, and dt times that in sv.
  const float tol = 1e-5f;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::string where = "texel " + std::to_string(x) + "," + std::to_string(y);
      ExpectTexel(At(step.spring, 16, x, y),
                  {static_cast<float>(sv[0]), static_cast<float>(sv[1]), 1.0f, 0.5f}, tol, where);
      ExpectTexel(At(step.phys, 16, x, y),
                  {static_cast<float>(vel[0]), static_cast<float>(vel[1]), static_cast<float>(D[0]),
                   static_cast<float>(D[1])},
                  tol, where);
    }
}

// A ramp of the tracking signal moving to the right: Lucas-Kanade finds the
// velocity (shrunk by the regularisation), the velocity takes 60 % of it, and
// the spring, driven by the (clamped) acceleration, lags to the left.
TEST_F(PhysicsPassTest, FollowsAMovingRamp) {
  const int n = 32;
  const float slope = 8.0f;   // signal units per uv: tr = 64 x W, far above 200
  const float speed = 0.5f;   // uv per second, to the right
  const float dt = 1.0f / 60.0f;
  std::vector<Texel> field, spring;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / n;
      // sig = 0.75 g + 0.25 a = slope x u now; the previous frame stored the
      // signal the pattern had speed x dt further to the right.
      field.push_back({1.0f, slope * u, 0.0f, slope * u});
      const float before = slope * (u + speed * dt);
      spring.push_back({0.0f, 0.0f, before, before});
    }
  Texture fieldTex(n, n, field);
  Texture physTex = Texture::Constant(n, n, {0, 0, 0, 0});
  Texture springTex(n, n, spring);
  double w = 0.0;
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i) w += std::exp(-(i * i + j * j) * 0.25);
  const double sxx = double(slope) * slope * w;
  const double lambda = 0.02 * sxx + 0.001;
  const double vn = sxx * speed / (sxx + lambda);  // Sxt = -slope^2 speed W
  const double vel = 0.6 * vn;                       // trust 1, no earlier velocity
  const double acc = std::min(vel / dt, 6.0);        // clamped
  const double sv = -3.0 * acc * dt;
  const double d = sv * dt;
  const PhysicsStep step = Run({n, n, fieldTex, physTex, springTex, dt, 1.0f, 1.0f});
  // Interior texels only: the window reaches 4 texels, and the clamp at the
  // border breaks the ramp. The gradients are differences of reads of values
  // up to 8 (ulp 5e-7), divided by 2/32: each read's rounding is amplified
  // 16 times, ~1e-5; llvmpipe gives 3.3e-7.
  const float tol = 2e-5f;
  for (int y = 6; y < n - 6; ++y)
    for (int x = 6; x < n - 6; ++x) {
      const std::string where = "texel " + std::to_string(x) + "," + std::to_string(y);
      const Texel& f = At(field, n, x, y);
      ExpectTexel(At(step.spring, n, x, y), {static_cast<float>(sv), 0.0f, f[1], f[3]}, tol, where);
      ExpectTexel(At(step.phys, n, x, y),
                  {static_cast<float>(vel), 0.0f, static_cast<float>(d), 0.0f}, tol, where);
    }
}

// The window right up to the field's edge, against Lucas-Kanade computed the
// plain way in double: at every tap the signal's central differences and its
// change are read with bilinear filtering that clamps each read to the edge.
// Taps and their neighbours beyond the edge see the edge texels, so there the
// gradient across the edge is 0.
TEST_F(PhysicsPassTest, WindowReadsTheSignalClampedToTheEdge) {
  const int w = 16, h = 12;
  const double dt = 1.0 / 30.0;
  auto wave = [](double x, double y) { return 0.5 + 0.4 * std::sin(0.9 * x + 0.5 * y); };
  std::vector<Texel> field, spring;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // 0.75 g + 0.25 a = the wave; the previous frame had it 0.3 texels
      // further right and 0.2 lower.
      const double s = wave(x, y), d = 0.05 * std::cos(1.3 * x - 0.7 * y);
      field.push_back({1.0f, static_cast<float>(s + d), 0.0f, static_cast<float>(s - 3.0 * d)});
      const double before = wave(x - 0.3, y + 0.2);
      spring.push_back({0.0f, 0.0f, static_cast<float>(before), static_cast<float>(before)});
    }
  auto texelSignal = [&](const std::vector<Texel>& grid, int g, int a, int x, int y) {
    const Texel& t = At(grid, w, std::min(std::max(x, 0), w - 1), std::min(std::max(y, 0), h - 1));
    return 0.75 * static_cast<double>(t[static_cast<size_t>(g)]) +
           0.25 * static_cast<double>(t[static_cast<size_t>(a)]);
  };
  // Bilinear read at (x, y) in texels, texel centres at whole numbers.
  auto read = [&](const std::vector<Texel>& grid, int g, int a, double x, double y) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    return (1 - fy) * ((1 - fx) * texelSignal(grid, g, a, x0, y0) +
                       fx * texelSignal(grid, g, a, x0 + 1, y0)) +
           fy * ((1 - fx) * texelSignal(grid, g, a, x0, y0 + 1) +
                 fx * texelSignal(grid, g, a, x0 + 1, y0 + 1));
  };
  auto now = [&](double x, double y) { return read(field, 1, 3, x, y); };
  auto before = [&](double x, double y) { return read(spring, 2, 3, x, y); };

  Texture fieldTex(w, h, field);
  Texture physTex = Texture::Constant(w, h, {0, 0, 0, 0});
  Texture springTex(w, h, spring);
  const PhysicsStep step =
      Run({w, h, fieldTex, physTex, springTex, static_cast<float>(dt), 1.0f, 1.0f});
  int trusted = 0;
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      double sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
          const double qx = px + 1.5 * i, qy = py + 1.5 * j;
          const double gx = (now(qx + 1, qy) - now(qx - 1, qy)) / (2.0 / w);
          const double gy = (now(qx, qy + 1) - now(qx, qy - 1)) / (2.0 / h);
          const double gt = (now(qx, qy) - before(qx, qy)) / dt;
          const double wt = std::exp(-(i * i + j * j) * 0.25);
          sxx += gx * gx * wt;
          sxy += gx * gy * wt;
          syy += gy * gy * wt;
          sxt += gx * gt * wt;
          syt += gy * gt * wt;
        }
      const double tr = sxx + syy, lambda = 0.02 * tr + 0.001;
      const double det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
      double vn[2] = {-((syy + lambda) * sxt - sxy * syt) / std::max(det, 1e-6),
                      -((sxx + lambda) * syt - sxy * sxt) / std::max(det, 1e-6)};
      for (double& v : vn) v = std::min(std::max(v, -4.0), 4.0);
      const double gate = SmoothStep(0.03f, 0.09f, static_cast<float>(std::hypot(vn[0], vn[1])));
      const double trust = SmoothStep(20.0f, 200.0f, static_cast<float>(tr));
      if (trust > 0.5) ++trusted;
      // No earlier velocity anywhere: the velocity is the measured flow's
      // share. Sums of products of gradients near 5 (rounding a few 1e-7
      // relative) through a regularised 2 x 2 solve: llvmpipe is within 1e-6
      // of the double reference.
      const Texel& t = At(step.phys, w, px, py);
      for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(t[static_cast<size_t>(c)], 0.6 * trust * vn[c] * gate, 1e-5)
            << "texel " << px << "," << py << " channel " << c;
    }
  EXPECT_GT(trusted, w * h / 2) << "the wave should give most texels a trusted flow";
}

TEST_F(PhysicsPassTest, WarmUpWritesZeroMotionButRecordsTheSignal) {
  const PhysicsCase c{{0.8f, 0.6f, 0.4f, 0.3f},
                      {0.5f, -0.25f, 0.01f, -0.02f},
                      {0.1f, 0.2f, 0.0f, 0.0f},
                      1.0f / 30.0f,
                      0.0f,
                      1.0f};
  const PhysicsStep step = Run(c);
  for (const Texel& t : step.spring) ExpectTexel(t, {0.0f, 0.0f, 0.6f, 0.3f}, kExact, "spring");
  for (const Texel& t : step.phys) ExpectTexel(t, {0.0f, 0.0f, 0.0f, 0.0f}, kExact, "physics");
}

TEST_F(PhysicsPassTest, DisplacementIsClampedTo008) {
  // A large spring velocity pushes the displacement past the limit.
  const PhysicsCase c{{0.0f, 0.0f, 0.0f, 0.0f},
                      {0.0f, 0.0f, 0.075f, -0.075f},
                      {50.0f, -50.0f, 0.0f, 0.0f},
                      1.0f / 15.0f,
                      1.0f,
                      2.0f};
  for (const Texel& t : Run(c).phys) {
    EXPECT_NEAR(t[2], 0.08f, kExact);
    EXPECT_NEAR(t[3], -0.08f, kExact);
  }
}

// ---- inertia low-pass

TEST_F(PassProgramTest, InertiaLowpassOfAConstantIsTheConstant) {
  Program program = BuildPass(fxglsl::inertia_lowpass);
  Texture phys = Texture::Constant(16, 16, {0.7f, -0.7f, 0.03f, -0.05f});
  const std::vector<Texel> out =
      glsltest::Draw(program, 16, 16, {{0, phys.Id(), "physTex"}},
                     [&](const Program& p) { SetFloat(p, "aspYX", 9.0f / 16.0f); });
  for (const Texel& t : out) ExpectTexel(t, {0.03f, -0.05f, 0.0f, 1.0f}, kExact, "constant");
}

// ---- copies

TEST_F(PassProgramTest, CopyReproducesItsSource) {
  Program program = BuildPass(fxglsl::copy);
  std::vector<Texel> texels;
  for (int i = 0; i < 16; ++i)
    texels.push_back({0.05f * static_cast<float>(i), 0.5f, 1.0f - 0.05f * static_cast<float>(i), 0.9f});
  Texture src(4, 4, texels);
  const std::vector<Texel> out = glsltest::Draw(program, 4, 4, {{0, src.Id(), "src"}});
  for (size_t i = 0; i < texels.size(); ++i) ExpectTexel(out[i], texels[i], kExact, "texel");
}

TEST_F(PassProgramTest, HistoryCopyTakesTheVisibleImage) {
  Program program = BuildPass(fxglsl::history_copy);
  std::vector<Texel> texels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      texels.push_back({0.1f * static_cast<float>(x), 0.1f * static_cast<float>(y),
                        (x >= 4 || y >= 4) ? 1.0f : 0.0f, 1.0f});
  Texture input(8, 8, texels);
  const std::vector<Texel> out =
      glsltest::Draw(program, 4, 4, {{0, input.Id(), "inputTexture"}},
                     [&](const Program& p) { SetVec2(p, "maxUV", 0.5f, 0.5f); });
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      ExpectTexel(At(out, 4, x, y), At(texels, 8, x, y), kExact,
                  "texel " + std::to_string(x) + "," + std::to_string(y));
}

}  // namespace
