// The main wrapper and its finishing stages, in complete main programs
// assembled like the kit assembles an effect's (kit header, parameter
// uniforms, AssembleMainText) and drawn with the kit's vertex text.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ffgl/FFGLParams.h"
#include "ffgl/ffglqsPlugin.h"
#include "tests/gl/GlslHarness.h"

namespace {

using glsltest::Binding;
using glsltest::Program;
using glsltest::SetFloat;
using glsltest::SetVec2;
using glsltest::Texel;
using glsltest::Texture;
using glsltest::ToString;

// The effect shows where it reads: its colour is the coordinate it was given,
// which the framework substitutes with fxUV.
const char* const kProbeEffect =
    "\nvoid main()\n{\n  fragColor = vec4(i_uv, 0.25, 1.0);\n}\n";

// A flat, partly covering effect colour (premultiplied).
const char* const kStudioEffect =
    "\nvoid main()\n{\n  fragColor = vec4(0.3, 0.15, 0.45, 0.6);\n}\n";

// The parameters a framework effect has for these switches: the library's
// four always; Motion_Mode and Motion with the motion reveal; Studio_3D with
// Studio 3D.
std::vector<std::string> ParamsFor(const fx::ShaderSwitches& s) {
  std::vector<std::string> params = glsltest::LibraryParams();
  if (s.motionReveal) {
    params.push_back("Motion_Mode");
    params.push_back("Motion");
  }
  if (s.make3D) params.push_back("Studio_3D");
  return params;
}

class WrapperTest : public glsltest::GlTest {
 protected:
  Program Build(const fx::ShaderSwitches& switches, const char* effect = kProbeEffect) {
    Program program;
    std::string log;
    EXPECT_TRUE(program.Build(ffglqs::Plugin::VertexText(),
                              glsltest::MainProgramText(effect, ParamsFor(switches), switches),
                              &log))
        << log;
    return program;
  }

  static constexpr int kSize = 8;

  // A flat effect colour over a constant input, with the body at rest; the
  // field comes from the test.
  std::vector<Texel> DrawStudio(const Program& program, const Texture& field, float amount) {
    const Texture input = Texture::Constant(32, 32, {0.5f, 0.25f, 0.1f, 1.0f});
    const Texture rest = Texture::Constant(32, 32, {0.0f, 0.0f, 0.0f, 0.0f});
    return glsltest::Draw(program, 32, 32,
                          {{0, input.Id(), "inputTexture"},
                           {1, field.Id(), "maskField"},
                           {5, rest.Id(), "physField"}},
                          [&](const Program& p) {
                            SetVec2(p, "maxUV", 1.0f, 1.0f);
                            SetVec2(p, "fieldTexel", 1.0f / 32, 1.0f / 32);
                            SetVec2(p, "resolution", 32.0f, 32.0f);
                            SetFloat(p, "Studio_3D", amount);
                          });
  }

  // The coordinate the kit's vertex text gives texel (x, y): vUV x maxUV.
  static float KitCoord(int i, float maxUV) {
    return (static_cast<float>(i) + 0.5f) / static_cast<float>(kSize) * maxUV;
  }
};

// Every combination of the four switches builds, with only the parameters
// that combination has; so do the pre and state texts.
TEST_F(WrapperTest, EverySwitchCombinationCompiles) {
  for (int bits = 0; bits < 16; ++bits) {
    fx::ShaderSwitches s;
    s.genericInertia = bits & 1;
    s.make3D = bits & 2;
    s.motionReveal = bits & 4;
    s.brand = bits & 8;
    Program program;
    std::string log;
    EXPECT_TRUE(program.Build(ffglqs::Plugin::VertexText(),
                              glsltest::MainProgramText(kProbeEffect, ParamsFor(s), s), &log))
        << "switches " << bits << ":\n"
        << log;
  }
  const std::string effect = std::string(kProbeEffect) +
                             "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
                             "vec4 fxState(vec2 uv) { return stateAt(uv) + vec4(stateDt); }\n";
  ffglqs::Effect kit;
  for (const auto& name : glsltest::LibraryParams())
    kit.AddParam(ffglqs::ParamRange::Create(name, 0.0f, {0.0f, 1.0f}));
  for (const std::string& text : {fx::AssemblePreText(effect), fx::AssembleStateText(effect)}) {
    Program program;
    std::string log;
    EXPECT_TRUE(program.Build(ffglqs::Plugin::VertexText(), kit.BuildFragmentText(text), &log))
        << log;
  }
}

struct InertiaCase {
  const char* what;
  float inertia;
  float inertiaPre;   // fxInertiaPre
  Texel phys;         // physics field: ba displacement
  Texel lowpassed;    // inertia field: rg displacement
  float shiftX;       // expected fxUV shift in uv units (before x maxUV)
  float shiftY;
};

// Generic inertia: the mean displacement, limited to 0.02, faded in between
// 0.0015 and 0.005, times Inertia, subtracted from the coordinate.
TEST_F(WrapperTest, GenericInertiaDisplacesTheEffectsCoordinate) {
  auto fade = [](float d) {
    const float t = std::min(std::max((d - 0.0015f) / (0.005f - 0.0015f), 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
  };
  const InertiaCase cases[] = {
      {"large displacement limited to 0.02", 1.0f, 0.0f, {0, 0, 0.1f, 0}, {0, 0, 0, 1}, 0.02f, 0},
      {"scaled by Inertia", 2.0f, 0.0f, {0, 0, 0, -0.1f}, {0, 0, 0, 1}, 0, -0.04f},
      {"Inertia 0 leaves the coordinate", 0.0f, 0.0f, {0, 0, 0.1f, 0.1f}, {0, 0, 0, 1}, 0, 0},
      {"below 0.0015 suppressed", 1.0f, 0.0f, {0, 0, 0.001f, 0}, {0, 0, 0, 1}, 0, 0},
      {"between 0.0015 and 0.005 faded in", 1.0f, 0.0f, {0, 0, 0.003f, 0}, {0, 0, 0, 1},
       0.003f * fade(0.003f), 0},
      // With the low-pass done once per frame, the wrapper reads the inertia
      // field and ignores the physics field.
      {"pre-filtered field", 1.0f, 1.0f, {0, 0, 0.05f, 0.05f}, {0.0f, 0.004f, 0, 1}, 0,
       0.004f * fade(0.004f)},
  };
  fx::ShaderSwitches s;
  s.genericInertia = true;
  Program program = Build(s);
  const float maxU = 0.75f, maxV = 0.5f;
  for (const InertiaCase& c : cases) {
    Texture phys = Texture::Constant(16, 16, c.phys);
    Texture lowpassed = Texture::Constant(16, 16, c.lowpassed);
    const std::vector<Texel> out = glsltest::Draw(
        program, kSize, kSize,
        {{5, phys.Id(), "physField"}, {15, lowpassed.Id(), "inertiaField"}},
        [&](const Program& p) {
          SetVec2(p, "maxUV", maxU, maxV);
          SetVec2(p, "resolution", kSize, kSize);
          SetFloat(p, "Inertia", c.inertia);
          SetFloat(p, "fxInertiaPre", c.inertiaPre);
        });
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const Texel& t = out[static_cast<size_t>(y * kSize + x)];
        // A constant field low-passes to itself up to the rounding of the
        // ten-weight sum; on shifts of at most 0.04 that stays far below 1e-6.
        EXPECT_NEAR(t[0], KitCoord(x, maxU) - c.shiftX * maxU, 1e-6f) << c.what;
        EXPECT_NEAR(t[1], KitCoord(y, maxV) - c.shiftY * maxV, 1e-6f) << c.what;
      }
  }
}

// Motion reveal: where the reveal history is at or below 0.02 the input
// shows, from 0.5 the effect; Motion blends towards the effect everywhere.
TEST_F(WrapperTest, MotionRevealShowsTheEffectWhereThePictureMoves) {
  fx::ShaderSwitches s;
  s.motionReveal = true;
  const char* effect = "\nvoid main()\n{\n  fragColor = vec4(0.0, 0.6, 0.0, 0.6);\n}\n";
  Program program = Build(s, effect);
  const Texel input{0.2f, 0.1f, 0.0f, 0.4f};
  const Texel fx{0.0f, 0.6f, 0.0f, 0.6f};
  Texture source = Texture::Constant(kSize, kSize, input);
  // Reveal history per column: 0, 0.02, 0.26, 0.5, 1, 1, 1, 1.
  const float history[kSize] = {0.0f, 0.02f, 0.26f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<Texel> reveal;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) reveal.push_back({history[x], 0, 0, 1});
  Texture revealField(kSize, kSize, reveal, GL_NEAREST);

  struct Mode {
    float mode, motion;
  };
  for (const Mode m : {Mode{1.0f, 1.0f}, Mode{1.0f, 0.5f}, Mode{0.0f, 1.0f}, Mode{1.0f, 0.0f}}) {
    const std::vector<Texel> out = glsltest::Draw(
        program, kSize, kSize, {{0, source.Id(), "inputTexture"}, {6, revealField.Id(), "revealField"}},
        [&](const Program& p) {
          SetVec2(p, "maxUV", 1.0f, 1.0f);
          SetFloat(p, "Motion_Mode", m.mode);
          SetFloat(p, "Motion", m.motion);
        });
    for (int x = 0; x < kSize; ++x) {
      float w = 1.0f;  // weight of the effect
      if (m.mode > 0.5f && m.motion > 0.001f) {
        const float t = std::min(std::max((history[x] - 0.02f) / 0.48f, 0.0f), 1.0f);
        const float mv = t * t * (3.0f - 2.0f * t);
        w = 1.0f + (mv - 1.0f) * m.motion;
      }
      const Texel& got = out[static_cast<size_t>(3 * kSize + x)];
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], input[c] + (fx[c] - input[c]) * w, 1e-6f)
            << "Motion_Mode " << m.mode << ", Motion " << m.motion << ", column " << x << ": "
            << ToString(got);
    }
  }
}

// Studio 3D at 0 leaves the effect's colour alone; switched on over a round
// figure it lights it with finite values, coverage within 0..1 and valid
// premultiplied colour (the stage's result goes through safePM).
TEST_F(WrapperTest, Studio3DIsOffAtZeroAndLightsWhenOn) {
  fx::ShaderSwitches s;
  s.make3D = true;
  Program program = Build(s, kStudioEffect);
  std::vector<Texel> blob;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const float dx = (static_cast<float>(x) - 15.5f) / 10.0f, dy = (static_cast<float>(y) - 15.5f) / 10.0f;
      const float m = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
      blob.push_back({m > 0.0f ? 1.0f : 0.0f, m, m, 0.5f * m});
    }
  Texture field(32, 32, blob);
  for (const Texel& t : DrawStudio(program, field, 0.0f)) EXPECT_EQ(t, (Texel{0.3f, 0.15f, 0.45f, 0.6f}));
  bool changed = false;
  for (const Texel& t : DrawStudio(program, field, 1.0f)) {
    for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(t[c])) << ToString(t);
    EXPECT_GE(t[3], 0.0f);
    EXPECT_LE(t[3], 1.0f);
    for (int c = 0; c < 3; ++c) EXPECT_LE(t[c], t[3]) << ToString(t);
    changed = changed || std::fabs(t[1] - 0.15f) > 0.01f;
  }
  EXPECT_TRUE(changed);
}

// The stage worked through in double precision where the rim tube is absent
// (the large blur at least 0.75, far above the tube's level 0.57 even with
// its lumps) and both shadows are full (the large blur above 0.6 at their
// offsets), with the body at rest: the lit figure over a drop shadow of
// 0.9 x shadow.
std::array<double, 4> Studio3DReference(const Texel& fx, const Texel& F, const Texel& dx,
                                        const Texel& dy, double amount) {
  auto norm = [](std::array<double, 3> v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::array<double, 3>{v[0] / l, v[1] / l, v[2] / l};
  };
  auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  auto smooth = [](double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
  };
  const double relief = 0.9 * amount, shadow = 0.7 * amount;
  const double keyed = F[0] >= 0.2f ? 1.0 : 0.0;
  const double gx = 7.5 * (0.65 * dx[2] + 0.35 * dx[1]) + 2.2 * dx[3] * keyed;
  const double gy = 7.5 * (0.65 * dy[2] + 0.35 * dy[1]) + 2.2 * dy[3] * keyed;
  const auto N = norm({-gx * relief, -gy * relief, 1.0});
  const std::array<double, 3> c = {fx[0] / fx[3], fx[1] / fx[3], fx[2] / fx[3]};
  const double cm = std::max({c[0], c[1], c[2]});
  const auto Lk = norm({-0.45, 0.62, 0.62});
  const auto Lr = norm({0.75, 0.25, -0.35});
  const auto Lf = norm({0.5, -0.3, 0.8});
  const double dk = std::max(dot(N, Lk), 0.0), df = std::max(dot(N, Lf), 0.0);
  const double wrapR = std::clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
  const double fres = std::pow(1.0 - std::max(N[2], 0.0), 2.5);
  const auto Hk = norm({Lk[0], Lk[1], Lk[2] + 1.0});
  const double coat = std::pow(std::max(dot(N, Hk), 0.0), 110.0);
  const double broad = std::pow(std::max(dot(N, Hk), 0.0), 14.0);
  const double ao = 0.55 + 0.45 * smooth(0.45, 0.92, F[2]);
  const double key[3] = {1.0, 0.96, 0.9}, fill[3] = {0.75, 0.85, 1.0};
  const double white[3] = {1.0, 0.97, 0.92}, sky[3] = {0.65, 0.8, 1.0};
  std::array<double, 3> lit{};
  for (int i = 0; i < 3; ++i) {
    const double hue = c[i] / cm;
    lit[i] = c[i] * (key[i] * dk + fill[i] * df * 0.28 + 0.4) * ao +
             white[i] * (0.95 * coat + 0.18 * broad) +
             (sky[i] + (hue - sky[i]) * 0.65) * fres * wrapR * 0.9;
    lit[i] = 1.0 - std::exp(-1.7 * lit[i]);
  }
  const double grey = 0.299 * lit[0] + 0.587 * lit[1] + 0.114 * lit[2];
  const double k = std::clamp(1.1 * relief, 0.0, 1.0);
  const double a = fx[3];
  std::array<double, 4> out{};
  for (int i = 0; i < 3; ++i) {
    const double pushed = grey + (lit[i] - grey) * 1.18;
    out[i] = (c[i] + (pushed - c[i]) * k) * a;
  }
  const double shadowAlpha = std::clamp(0.9 * shadow, 0.0, 0.9) * (1.0 - a);
  out[3] = a + shadowAlpha * (1.0 - a);
  return out;
}

TEST_F(WrapperTest, Studio3DLightsByItsFormula) {
  fx::ShaderSwitches s;
  s.make3D = true;
  Program program = Build(s, kStudioEffect);
  // Field channels are planes in texel units, so linear reads at texel
  // centres give them exactly: F and the differences at +-2 texels are known.
  const Texel at0 = {1.0f, 0.6f, 0.87f, 0.3f}, perX = {0.0f, 0.01f, 0.002f, 0.03f},
              perY = {0.0f, -0.005f, -0.0015f, 0.02f};
  std::vector<Texel> planes;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      Texel t;
      for (int c = 0; c < 4; ++c) t[c] = at0[c] + perX[c] * x + perY[c] * y;
      planes.push_back(t);
    }
  Texture field(32, 32, planes);
  Texel dx, dy;
  for (int c = 0; c < 4; ++c) {
    dx[c] = 4.0f * perX[c];
    dy[c] = 4.0f * perY[c];
  }
  const Texel fx = {0.3f, 0.15f, 0.45f, 0.6f};
  const int points[3][2] = {{12, 14}, {16, 16}, {19, 13}};
  for (float amount : {0.3f, 1.0f}) {
    const std::vector<Texel> out = DrawStudio(program, field, amount);
    for (const auto& p : points) {
      const Texel& F = planes[static_cast<size_t>(p[1] * 32 + p[0])];
      ASSERT_GE(F[2], 0.75f) << "the rim tube would show";
      const std::array<double, 4> want = Studio3DReference(fx, F, dx, dy, amount);
      const Texel& got = out[static_cast<size_t>(p[1] * 32 + p[0])];
      // Float arithmetic through powers up to 110: 5e-5.
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], 5e-5) << "Studio_3D " << amount << ", texel " << p[0]
                                           << ", " << p[1] << ", channel " << c;
    }
  }
}

// The brand stage with no brand data passes the picture through.
TEST_F(WrapperTest, BrandStageWithoutDataPassesThrough) {
  fx::ShaderSwitches s;
  s.brand = true;
  Program program = Build(s);
  const std::vector<Texel> out = glsltest::Draw(program, kSize, kSize, {}, [&](const Program& p) {
    SetVec2(p, "maxUV", 1.0f, 1.0f);
    SetVec2(p, "resolution", kSize, kSize);
  });
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      EXPECT_EQ(out[static_cast<size_t>(y * kSize + x)],
                (Texel{KitCoord(x, 1.0f), KitCoord(y, 1.0f), 0.25f, 1.0f}));
}

}  // namespace
