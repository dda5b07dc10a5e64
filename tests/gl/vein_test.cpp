// The veins of the gel look, read from the pre-pass target and the output of
// whole frames. The input is a black opaque disc: with Metal 0 the body then
// shows the input's own black, so every coloured pixel on it is vein (or its
// shadow, which is invisible on black), and a vein pixel's colour is exactly
// its coverage times the vein colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "tests/gl/EffectFixture.h"
#include "tests/gl/GlslHarness.h"
#include "tests/gl/ProbeFixture.h"

namespace {

constexpr int kW = 256, kH = 144;
constexpr float kCx = kW * 0.5f, kCy = kH * 0.5f, kRadius = 0.36f * kH;

// Distance of an output (or input) pixel's centre from the disc's edge:
// negative inside.
float EdgeDistance(float x, float y) { return std::hypot(x - kCx, y - kCy) - kRadius; }

std::vector<uint8_t> BlackDisc() {
  std::vector<uint8_t> px(size_t{kW} * kH * 4, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float a = std::clamp(-EdgeDistance(x + 0.5f, y + 0.5f), 0.0f, 1.0f);
      px[(size_t{static_cast<unsigned>(y)} * kW + x) * 4 + 3] = static_cast<uint8_t>(255 * a);
    }
  return px;
}

using Settings = std::vector<std::pair<const char*, float>>;

// One frame as the test sees it: the pre-pass target (floats) and the host
// framebuffer (RGBA8, rows bottom-up).
struct Shot {
  gltest::TexelGrid pre;
  std::vector<uint8_t> out;

  const uint8_t* Px(int x, int y) const { return &out[(static_cast<size_t>(y) * kW + x) * 4]; }
  int Brightest(int x, int y) const { return std::max({Px(x, y)[0], Px(x, y)[1], Px(x, y)[2]}); }
};

// The pre-pass texel's centre in output pixels.
std::pair<float, float> PreTexelCentre(const gltest::TexelGrid& pre, int i, int j) {
  return {(i + 0.5f) / pre.width * kW, (j + 0.5f) / pre.height * kH};
}

// Settings that leave only the veins on the black body: no metal, rim tube or
// drips.
Settings Bare(Settings more) {
  Settings s = {{"Metal", 0.0f}, {"Rim_3D", 0.0f}, {"Drip", 0.0f}};
  s.insert(s.end(), more.begin(), more.end());
  return s;
}

class VeinTest : public glsltest::GlTest {
 protected:
  void SetUp() override {
    // The look must animate on the host's times, not the wall clock.
    setenv("FX_DEMO_CLOCK", "1", 0);
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(host.Create(kW, kH));
    const std::vector<uint8_t> pixels = BlackDisc();
    ASSERT_TRUE(input.Upload(pixels.data(), kW, kH));
    // Keeps the shared programs compiled for the instances of the test.
    keepCompiled = std::make_unique<Glorp>();
    FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(keepCompiled->InitGL(&viewport), FF_SUCCESS);
  }
  void TearDown() override {
    if (keepCompiled) keepCompiled->DeInitGL();
    input.Release();
    host.Release();
    GlTest::TearDown();
  }

  // A fresh instance with these settings; three warm-up frames at 30 fps
  // before the first time, then one frame at each time, each one taken.
  std::vector<Shot> Run(const Settings& settings, std::initializer_list<double> times) {
    Glorp effect;
    for (const auto& [name, value] : settings) effect.FindParam(name)->SetValue(value);
    FFGLViewportStruct viewport{0, 0, kW, kH};
    EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    std::vector<Shot> shots;
    for (int k = 3; k > 0; --k)
      EXPECT_EQ(gltest::RunHostFrame(effect, &input, host, *times.begin() - k / 30.0), FF_SUCCESS);
    for (double t : times) {
      EXPECT_EQ(gltest::RunHostFrame(effect, &input, host, t), FF_SUCCESS);
      shots.push_back({gltest::ReadTarget(fx::Inspect(effect).Steps().pre.Target()), host.ReadPixels()});
    }
    effect.DeInitGL();
    return shots;
  }
  Shot Once(const Settings& settings) { return Run(settings, {2.0}).front(); }

  // The share of the body's interior (4 px in from the edge) the veins
  // colour.
  static double VeinShare(const Shot& shot) {
    int n = 0, veins = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (EdgeDistance(x + 0.5f, y + 0.5f) > -4.0f) continue;
        ++n;
        if (shot.Brightest(x, y) > 3) ++veins;
      }
    return static_cast<double>(veins) / n;
  }

  fxhost::HostFramebuffer host;
  fxhost::InputTexture input;
  std::unique_ptr<Glorp> keepCompiled;
};

// The pre-pass's far value: vein noises of 1 (outside every vein), no rim
// lumps.
bool IsFar(const gltest::Texel& t) {
  return t[0] == 1.0f && t[1] == 1.0f && t[2] == 0.0f && t[3] == 1.0f;
}

TEST_F(VeinTest, FarFromThePersonThePrePassHoldsItsFarValueAndNothingIsDrawn) {
  // The large blur reaches about 11 px from the edge here, the default drips
  // 8 px below it: past 24 px nothing may reach.
  for (float width : {0.0f, 0.4f, 1.0f}) {
    SCOPED_TRACE(::testing::Message() << "Vein_Width " << width);
    const Shot shot = Once({{"Vein_Width", width}});
    const gltest::TexelGrid& pre = shot.pre;
    ASSERT_GT(pre.width, 0);
    int far = 0, farOther = 0, inside = 0, insideFar = 0;
    for (int j = 0; j < pre.height; ++j)
      for (int i = 0; i < pre.width; ++i) {
        const auto [x, y] = PreTexelCentre(pre, i, j);
        const gltest::Texel& t = pre.At(i, j);
        const bool isFar = IsFar(t);
        if (EdgeDistance(x, y) > 24.0f) {
          ++far;
          if (!isFar) ++farOther;
        } else if (EdgeDistance(x, y) < 0.0f) {
          ++inside;
          if (isFar) ++insideFar;
        }
      }
    EXPECT_GT(far, pre.width * pre.height / 4);
    EXPECT_EQ(farOther, 0) << "pre-pass texels far from the person that are not (1, 1, 0, 1)";
    EXPECT_GT(inside, 0);
    EXPECT_EQ(insideFar, 0) << "texels on the person without vein noise";

    int lit = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (EdgeDistance(x + 0.5f, y + 0.5f) > 24.0f) {
          const uint8_t* p = shot.Px(x, y);
          if (p[0] || p[1] || p[2] || p[3]) ++lit;
        }
    EXPECT_EQ(lit, 0) << "output pixels far from the person that are not (0, 0, 0, 0)";
  }
}

TEST_F(VeinTest, VeinWidthWidensTheVeinsOnTheBody) {
  struct Case {
    float width;
    double minShare, maxShare;  // of the body's interior coloured by veins
  };
  // Tube half widths 0.04, 0.152 and 0.32 noise units (the side veins 60 %
  // of that): the measured shares are 0.12, 0.42 and 0.75.
  const Case cases[] = {{0.0f, 0.06, 0.2}, {0.4f, 0.3, 0.55}, {1.0f, 0.6, 0.9}};
  double previous = -1.0;
  for (const Case& c : cases) {
    const double share = VeinShare(Once(Bare({{"Vein_Width", c.width}})));
    SCOPED_TRACE(::testing::Message() << "Vein_Width " << c.width << ": share " << share);
    EXPECT_GT(share, previous);
    EXPECT_GE(share, c.minShare);
    EXPECT_LE(share, c.maxShare);
    previous = share;
  }
}

// The coverage noise fbm2(P * 2.5 + 3) at every output pixel (rows bottom-up),
// from the library on the GPU.
std::vector<float> CoverageNoise() {
  glsltest::Program program;
  std::string log;
  const std::string body =
      "void main()\n{\n  fragColor = vec4(fbm2(gridInput().xy * 2.5 + 3.0), 0.0, 0.0, 1.0);\n}\n";
  EXPECT_TRUE(glsltest::BuildLibraryProgram(program, body, &log)) << log;
  std::vector<glsltest::Texel> points;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      points.push_back({(x + 0.5f) / kH, (y + 0.5f) / kH, 0.0f, 0.0f});  // P = (u * aspect, v)
  const std::vector<glsltest::Texel> out = glsltest::DrawGrid(program, kW, kH, points);
  std::vector<float> noise;
  for (const glsltest::Texel& t : out) noise.push_back(t[0]);
  return noise;
}

double SmoothStep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

TEST_F(VeinTest, CoverageScalesTheVeinsByTheCoverageNoise) {
  // The whole frame is body. On black a vein pixel's colour is coverage x
  // vein colour, and the vein colour does not depend on Coverage; at
  // Coverage 1 the coverage is 1 wherever the noise is at least 0.12, so each
  // pixel's colour at Coverage c is smoothstep(1 - c - 0.12, 1 - c + 0.12,
  // noise) times its colour at Coverage 1.
  const Shot full = Once(Bare({{"Scope", 0.0f}, {"Coverage", 1.0f}}));
  const std::vector<float> noise = CoverageNoise();
  const float highest = *std::max_element(noise.begin(), noise.end());
  // The noise here stays below 0.88 (and elsewhere it reaches 0.88 only in
  // rare specks), so Coverage 0 must leave no vein at all; its cap of half
  // coverage where the noise is higher is out of reach of the picture.
  ASSERT_LT(highest, 0.88f);
  for (float coverage : {0.0f, 0.3f, 0.6f}) {
    SCOPED_TRACE(::testing::Message() << "Coverage " << coverage);
    const Shot shot = Once(Bare({{"Scope", 0.0f}, {"Coverage", coverage}}));
    int compared = 0, wrong = 0, veins = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (shot.Brightest(x, y) > 3) ++veins;
        const double n = noise[static_cast<size_t>(y) * kW + x];
        if (n < 0.13 || full.Brightest(x, y) < 40) continue;
        ++compared;
        const double cov = SmoothStep(1.0 - coverage - 0.12, 1.0 - coverage + 0.12, n);
        // Both pictures are rounded to 8 bits: 1.5 / 255.
        for (int c = 0; c < 3; ++c)
          if (std::fabs(shot.Px(x, y)[c] - cov * full.Px(x, y)[c]) > 1.5) ++wrong;
      }
    EXPECT_GT(compared, kW * kH / 10);
    EXPECT_EQ(wrong, 0) << "channels off coverage x colour, of " << compared << " pixels";
    if (coverage == 0.0f) {
      EXPECT_EQ(veins, 0) << "veins at Coverage 0";
    }
  }
}

TEST_F(VeinTest, CoverageZeroKeepsTheDrips) {
  // Outside the body, gel that Drip 1 adds at Coverage 1 is drip; drips are
  // always covered, so Coverage 0 keeps it (where the noise alone leaves no
  // vein anywhere, see above).
  const Settings bare = {{"Metal", 0.0f}, {"Rim_3D", 0.0f}};
  auto with = [&](float drip, float coverage) {
    Settings s = bare;
    s.push_back({"Drip", drip});
    s.push_back({"Coverage", coverage});
    return Once(s);
  };
  const Shot noDrips = with(0.0f, 1.0f);
  const Shot drips = with(1.0f, 1.0f);
  const Shot dripsBare = with(1.0f, 0.0f);
  int dripPixels = 0, kept = 0, elsewhere = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The body's antialiased edge reaches 1.5 pixels out.
      if (EdgeDistance(x + 0.5f, y + 0.5f) < 2.0f) continue;
      const bool drip = drips.Px(x, y)[3] > 0 && noDrips.Px(x, y)[3] == 0;
      if (drip) {
        ++dripPixels;
        if (dripsBare.Px(x, y)[3] > 0) ++kept;
      } else if (dripsBare.Px(x, y)[3] > 0) {
        ++elsewhere;
      }
    }
  SCOPED_TRACE(::testing::Message() << dripPixels << " drip pixels, " << kept
                                    << " kept at Coverage 0");
  EXPECT_GT(dripPixels, 40);
  // Measured: 140 of 155; the rest are drip column edges, whose coverage
  // drip^2 rounds to 0.
  EXPECT_GE(kept, dripPixels * 8 / 10);
  EXPECT_EQ(elsewhere, 0) << "gel outside the body at Coverage 0 that is not a drip";
}

TEST_F(VeinTest, FlowZeroFreezesVeinsDripsAndIridescenceButNotTheRimLumps) {
  struct Case {
    const char* what;
    Settings settings;
    bool veinNoiseMoves;  // the pre-pass's vein noises (r, g)
    bool lumpsMove;       // its rim tube lumps (b), which drift on the clock
    bool interiorMoves;   // the body 16 px in from the edge
    bool outlineMoves;   // within 6 px of the edge
  };
  // Long drips and full iridescence of palette 0, so that each of them would
  // show if it moved.
  const Settings lively = {{"Palette", 0.0f}, {"Iridescence", 1.0f}, {"Drip", 1.0f}};
  auto with = [&](Settings more) {
    Settings s = lively;
    s.insert(s.end(), more.begin(), more.end());
    return s;
  };
  const Case cases[] = {
      {"Flow 0.35, no rim tube", with({{"Flow", 0.35f}, {"Rim_3D", 0.0f}}), true, false, true,
       true},
      {"Flow 0, no rim tube", with({{"Flow", 0.0f}, {"Rim_3D", 0.0f}}), false, false, false,
       false},
      {"Flow 0 with the rim tube", with({{"Flow", 0.0f}, {"Rim_3D", 0.45f}}), false, true, false,
       true},
  };
  // The largest change of channels [first, last] of the pre-pass between two
  // frames.
  auto change = [](const Shot& a, const Shot& b, int first, int last) {
    double worst = 0.0;
    for (size_t i = 0; i < a.pre.texels.size(); ++i)
      for (int ch = first; ch <= last; ++ch)
        worst = std::max(worst, static_cast<double>(
                                    std::fabs(a.pre.texels[i][ch] - b.pre.texels[i][ch])));
    return worst;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Shot> shots = Run(c.settings, {2.0, 3.0});
    const double veinChange = change(shots[0], shots[1], 0, 1);
    const double lumpChange = change(shots[0], shots[1], 2, 2);
    int interior = 0, outline = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int d = 0;
        for (int ch = 0; ch < 4; ++ch)
          d = std::max(d, std::abs(shots[0].Px(x, y)[ch] - shots[1].Px(x, y)[ch]));
        const float e = EdgeDistance(x + 0.5f, y + 0.5f);
        if (d > 0 && e < -16.0f) ++interior;
        if (d > 0 && std::fabs(e) < 6.0f) ++outline;
      }
    EXPECT_EQ(veinChange > 0.0, c.veinNoiseMoves) << "largest vein noise change " << veinChange;
    EXPECT_EQ(lumpChange > 0.0, c.lumpsMove) << "largest rim lump change " << lumpChange;
    EXPECT_EQ(interior > 0, c.interiorMoves) << interior << " interior pixels changed";
    EXPECT_EQ(outline > 0, c.outlineMoves) << outline << " outline pixels changed";
  }
}

// Distance of a colour from the cone of non-negative combinations of the
// generators (0..1 RGB units): the least residual over every subset of up to
// three generators whose least-squares coefficients are all non-negative.
double ConeDistance(const std::array<double, 3>& c, const std::vector<std::array<double, 3>>& g) {
  auto norm = [](const std::array<double, 3>& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  };
  double best = norm(c);
  const int n = static_cast<int>(g.size());
  for (int mask = 1; mask < (1 << n); ++mask) {
    std::vector<int> idx;
    for (int i = 0; i < n; ++i)
      if (mask & (1 << i)) idx.push_back(i);
    if (idx.size() > 3) continue;
    const size_t k = idx.size();
    // Normal equations (G^T G) x = G^T c, solved by Gaussian elimination.
    double m[3][4] = {};
    for (size_t a = 0; a < k; ++a) {
      for (size_t b = 0; b < k; ++b)
        for (int ch = 0; ch < 3; ++ch) m[a][b] += g[idx[a]][ch] * g[idx[b]][ch];
      for (int ch = 0; ch < 3; ++ch) m[a][3] += g[idx[a]][ch] * c[ch];
    }
    bool singular = false;
    for (size_t p = 0; p < k && !singular; ++p) {
      if (std::fabs(m[p][p]) < 1e-9) {
        singular = true;
        break;
      }
      for (size_t r = 0; r < k; ++r) {
        if (r == p) continue;
        const double f = m[r][p] / m[p][p];
        for (size_t col = p; col < 4; ++col) m[r][col] -= f * m[p][col];
      }
    }
    if (singular) continue;
    std::array<double, 3> fit{};
    bool negative = false;
    for (size_t a = 0; a < k; ++a) {
      const double x = m[a][3] / m[a][a];
      if (x < 0.0) negative = true;
      for (int ch = 0; ch < 3; ++ch) fit[ch] += x * g[idx[a]][ch];
    }
    if (negative) continue;
    best = std::min(best, norm({c[0] - fit[0], c[1] - fit[1], c[2] - fit[2]}));
  }
  return best;
}

TEST_F(VeinTest, IridescenceZeroLeavesOnlyThePalettesOwnColours) {
  // Dark, base, highlight and body tint of each palette. Without iridescence
  // every colour of the look on a black body mixes these with non-negative
  // weights; the iridescent cosine colours lie outside that cone.
  static const unsigned kPalettes[5][4] = {{0x3A1F66, 0xB07AE0, 0xFFF0D0, 0x8F7AD0},
                                           {0x0D3A06, 0x6DFF2A, 0xF0FFD0, 0x3F9E2A},
                                           {0x361B3C, 0x542D5D, 0x9D5B8B, 0x613869},
                                           {0x3A2503, 0xE0A52A, 0xFFF2C4, 0xB88A2E},
                                           {0x0A2640, 0x6FD0FF, 0xFFFFFF, 0x5A8FB0}};
  struct Case {
    int palette;
    float iridescence;
    double minOutside, maxOutside;  // share of the body's pixels off the cone
  };
  // Without iridescence a few vein pixels still leave the cone, by up to
  // 24/255: a vein colour brighter than 1 in one channel is clipped there
  // before it is blended (measured: at most 7 of 6800 pixels, on Ice, whose
  // base is full blue). With Iridescence 1, 99.9 % leave it on palette 0
  // (veins and underlay) and 37 % on Ice (veins only, at 30 %).
  const Case cases[] = {{0, 0.0f, 0.0, 0.005}, {1, 0.0f, 0.0, 0.005}, {2, 0.0f, 0.0, 0.005},
                        {3, 0.0f, 0.0, 0.005}, {4, 0.0f, 0.0, 0.005}, {0, 1.0f, 0.9, 1.0},
                        {4, 1.0f, 0.2, 1.0}};
  for (const Case& c : cases) {
    std::vector<std::array<double, 3>> generators;
    for (unsigned hex : kPalettes[c.palette])
      generators.push_back({(hex >> 16 & 255u) / 255.0, (hex >> 8 & 255u) / 255.0,
                            (hex & 255u) / 255.0});
    const Shot shot = Once({{"Palette", static_cast<float>(c.palette)},
                            {"Iridescence", c.iridescence},
                            {"Metal", 1.0f},
                            {"Rim_3D", 0.0f},
                            {"Drip", 0.0f}});
    int n = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = shot.Px(x, y);
        // Opaque body pixels whose colour no channel clipped.
        if (EdgeDistance(x + 0.5f, y + 0.5f) > -4.0f || p[3] != 255) continue;
        if (std::max({p[0], p[1], p[2]}) >= 254) continue;
        ++n;
        // 8-bit rounding: half a step in each channel.
        if (ConeDistance({p[0] / 255.0, p[1] / 255.0, p[2] / 255.0}, generators) >
            std::sqrt(3.0) * 0.5 / 255.0 + 1e-6)
          ++outside;
      }
    const double share = static_cast<double>(outside) / std::max(n, 1);
    SCOPED_TRACE(::testing::Message() << "palette " << c.palette << ", Iridescence "
                                      << c.iridescence << ": " << outside << " of " << n
                                      << " off the palette's colours");
    EXPECT_GT(n, 1000);
    EXPECT_GE(share, c.minOutside);
    EXPECT_LE(share, c.maxOutside);
  }
}

TEST_F(VeinTest, GlossNarrowsAndStrengthensTheHighlight) {
  // Gold's highlight is nearly white. Between two Gloss values only the
  // specular term of a vein pixel changes: highlight x coverage x
  // (0.3 + g) x x^(10 + 60 g), with x the reflection's closeness to the view.
  // A higher Gloss lights the few pixels with x near 1 more (strength) and the
  // many with x a little lower less (size).
  struct Step {
    float from, to;
  };
  const Step steps[] = {{0.0f, 0.5f}, {0.5f, 1.0f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "Gloss " << s.from << " to " << s.to);
    const Shot a = Once(Bare({{"Palette", 3.0f}, {"Gloss", s.from}}));
    const Shot b = Once(Bare({{"Palette", 3.0f}, {"Gloss", s.to}}));
    int brighter = 0, darker = 0, strongest = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (EdgeDistance(x + 0.5f, y + 0.5f) > -4.0f) continue;
        int d = 0;
        for (int c = 0; c < 3; ++c) d += b.Px(x, y)[c] - a.Px(x, y)[c];
        if (d > 6) ++brighter;
        if (d < -6) ++darker;
        strongest = std::max(strongest, d);
      }
    SCOPED_TRACE(::testing::Message() << brighter << " pixels brighter, " << darker
                                      << " darker, the most by " << strongest);
    // Measured: 69 brighter and 575 darker pixels, the most by 117 (of the
    // three channels summed) from 0 to 0.5; 29, 171 and 65 from 0.5 to 1.
    EXPECT_GT(darker, 2 * brighter) << "the highlight did not narrow";
    EXPECT_GT(strongest, 30) << "the highlight did not strengthen";
  }
}

// The veins' contact shadow is the vein noise read (0.06, -0.08) / Vein_Scale
// picture heights off each pixel of the body (right and down). The pre-pass
// must have drawn every texel such a filtered read touches: one left at its
// far value would take the shadow away there. At
// Vein_Scale 1 the read lies 8.6 px right and 11.5 px down, beyond the disc's
// large blur along its lower right edge.
TEST_F(VeinTest, ThePrePassDrawsTheNoiseWhereTheShadowReadsIt) {
  for (float scale : {11.0f, 1.0f}) {
    SCOPED_TRACE(::testing::Message() << "Vein_Scale " << scale);
    const Shot shot = Once(Bare({{"Vein_Scale", scale}}));
    const gltest::TexelGrid& pre = shot.pre;
    ASSERT_GT(pre.width, 0);
    const double du = 0.06 / (static_cast<double>(kW) / kH) / scale, dv = -0.08 / scale;
    int body = 0, undrawn = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (EdgeDistance(x + 0.5f, y + 0.5f) > 0.5f) continue;
        ++body;
        const double u = std::clamp((x + 0.5) / kW + du, 0.0, 1.0);
        const double v = std::clamp((y + 0.5) / kH + dv, 0.0, 1.0);
        if (EdgeDistance(static_cast<float>(u * kW), static_cast<float>(v * kH)) > 0.0f)
          ++outside;
        // The texels a filtered read at (u, v) mixes.
        const double fx = u * pre.width - 0.5, fy = v * pre.height - 0.5;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        bool far = false;
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) {
            const gltest::Texel& t = pre.At(std::clamp(x0 + i, 0, pre.width - 1),
                                            std::clamp(y0 + j, 0, pre.height - 1));
            far = far || IsFar(t);
          }
        if (far) ++undrawn;
      }
    SCOPED_TRACE(::testing::Message() << body << " body pixels, " << outside
                                      << " read off the body");
    EXPECT_GT(body, 3000);
    if (scale == 1.0f) {
      EXPECT_GT(outside, 200);
    }
    EXPECT_EQ(undrawn, 0) << "shadow reads that touch texels at the pre-pass's far value";
  }
}

}  // namespace
