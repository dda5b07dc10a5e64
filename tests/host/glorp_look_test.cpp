// The gel look as a host sees it: Qiv Glorp renders a still performer (the
// built-in one and a footage frame) at 320 x 180 on llvmpipe, and each test
// reads one property of the look back from the output. Every picture is
// checked for valid premultiplied colour (rgb <= alpha; the 8-bit output
// cannot hold a NaN) and for GL faults, and written to
// QIV_TEST_OUTPUT_DIR/glorp_look so a person can look at it.
//
// The inputs are still, so after the smoothing's two warm-up frames the
// fields no longer change; every run uses the same host times, so two runs
// that differ in one parameter differ only where that parameter acts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/Image.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/Png.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

using fxhost::Image;

constexpr int kW = 320;
constexpr int kH = 180;
// In the performer's pause: nothing moves from here to 5 s.
constexpr double kStartTime = 3.6;
constexpr int kFrames = 6;
constexpr double kFps = 30.0;

using Params = std::vector<std::pair<std::string, float>>;

// A pixel mask on the output grid, top row first.
using Mask = std::vector<bool>;

// A still input and where its body lies on the output grid: the input pixel
// under an output pixel's centre has alpha > 0 (body) or 255 (solid).
struct Scene {
  std::string name;
  Image input;  // premultiplied, top row first
  Mask body, solid;
  std::string error;  // why there is no input
};

size_t Index(int x, int y) { return static_cast<size_t>(y) * kW + x; }

// Every pixel within r (Chebyshev distance) of a set pixel.
Mask Dilate(const Mask& m, int r) {
  Mask rows(m.size(), false), out(m.size(), false);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int d = -r; d <= r && !rows[Index(x, y)]; ++d) {
        const int xx = x + d;
        if (xx >= 0 && xx < kW && m[Index(xx, y)]) rows[Index(x, y)] = true;
      }
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int d = -r; d <= r && !out[Index(x, y)]; ++d) {
        const int yy = y + d;
        if (yy >= 0 && yy < kH && rows[Index(x, yy)]) out[Index(x, y)] = true;
      }
  return out;
}

Mask Not(const Mask& m) {
  Mask out(m.size());
  for (size_t i = 0; i < m.size(); ++i) out[i] = !m[i];
  return out;
}

// Body pixels with a non-body 4-neighbour: the silhouette's outline.
Mask Outline(const Mask& body) {
  Mask out(body.size(), false);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!body[Index(x, y)]) continue;
      const int n[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& p : n)
        if (p[0] >= 0 && p[0] < kW && p[1] >= 0 && p[1] < kH && !body[Index(p[0], p[1])])
          out[Index(x, y)] = true;
    }
  return out;
}

Scene MakeScene(std::string name, Image input) {
  Scene s{std::move(name), std::move(input), Mask(size_t{kW} * kH), Mask(size_t{kW} * kH), {}};
  if (s.input.Empty()) return s;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int ix = (2 * x + 1) * s.input.width / (2 * kW);
      const int iy = (2 * y + 1) * s.input.height / (2 * kH);
      const uint8_t a = s.input.At(ix, iy)[3];
      s.body[Index(x, y)] = a > 0;
      s.solid[Index(x, y)] = a == 255;
    }
  return s;
}

const uint8_t* Px(const Image& image, int x, int y) { return image.At(x, y); }

int MaxChannelDifference(const Image& a, const Image& b, int x, int y) {
  int d = 0;
  for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(Px(a, x, y)[c] - Px(b, x, y)[c]));
  return d;
}

class GlorpLookTest : public hosttest::GlorpSuite, public ::testing::WithParamInterface<int> {
 protected:
  static void TearDownTestSuite() {
    runs.clear();
    GlorpSuite::TearDownTestSuite();
  }

  // A scene without a picture (the footage unreadable) fails here and the
  // test body does not run.
  void SetUp() override {
    GlorpSuite::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(TheScene().input.Empty()) << TheScene().error;
  }

  static const Scene& TheScene() {
    static const std::array<Scene, 2> scenes = [] {
      Image footage;
      std::string error;
      if (fxhost::ReadPng(std::string(QIV_FOOTAGE_DIR) + "/00030.png", &footage, &error))
        fxhost::PremultiplyAlpha(footage);
      std::array<Scene, 2> made{
          MakeScene("performer", fxhost::RenderTestPerformer(kStartTime, kW, kH)),
          MakeScene("footage", std::move(footage))};
      made[1].error = error;
      return made;
    }();
    return scenes[static_cast<size_t>(GetParam())];
  }

  // The output (premultiplied, top row first) after kFrames frames with
  // these parameters; made once per scene and parameter set. Every picture
  // is checked for GL faults and for valid premultiplied colour.
  const Image& Render(const Params& params) {
    const Scene& scene = TheScene();
    std::ostringstream key;
    key << scene.name;
    for (const auto& p : params) key << "_" << p.first << "-" << p.second;
    Image& out = runs[key.str()];
    if (!out.Empty()) return out;
    EXPECT_FALSE(scene.input.Empty());
    if (scene.input.Empty()) return out;

    fxhost::HostInstance host(plugin);
    std::string error;
    EXPECT_TRUE(host.Instantiate(kW, kH, &error)) << error;
    for (const auto& p : params) EXPECT_TRUE(host.SetParameter(p.first, p.second)) << p.first;
    fxhost::InputTexture input;
    const Image flipped = fxhost::FlippedRows(scene.input);
    EXPECT_TRUE(input.Upload(flipped.pixels.data(), static_cast<unsigned>(flipped.width),
                             static_cast<unsigned>(flipped.height), 0, 0, &error))
        << error;
    for (int k = 0; k < kFrames; ++k) {
      host.SetTime(kStartTime + k / kFps);
      EXPECT_TRUE(host.ProcessFrame(&input));
    }
    out = Image(kW, kH);
    out.pixels = host.ReadOutput();
    fxhost::FlipRows(out);
    EXPECT_TRUE(host.Deinstantiate());
    for (const std::string& line : host.Problems()) ADD_FAILURE() << key.str() << ": " << line;
    input.Release();

    int invalid = 0;
    for (size_t i = 0; i < out.pixels.size(); i += 4)
      for (int c = 0; c < 3; ++c)
        if (out.pixels[i + c] > out.pixels[i + 3]) ++invalid;
    EXPECT_EQ(invalid, 0) << key.str() << ": colour above alpha";

    const std::filesystem::path dir = std::filesystem::path(QIV_TEST_OUTPUT_DIR) / "glorp_look";
    std::filesystem::create_directories(dir);
    Image straight = out;
    fxhost::UnpremultiplyAlpha(straight);
    const std::filesystem::path picture = dir / (key.str() + ".png");
    std::filesystem::remove(picture);
    EXPECT_TRUE(fxhost::WritePng(picture.string(), straight, &error)) << error;
    return out;
  }

  static inline std::map<std::string, Image> runs;
};

TEST_P(GlorpLookTest, FarFromTheBodyTheOutputIsTransparentBlack) {
  const Scene& scene = TheScene();
  const Image& out = Render({});
  // The large blur reaches 21 field texels (14 px here) and drips at the
  // default length hang at most 0.056 image heights (10 px): beyond 24 px the
  // look must take its early exit.
  const Mask far = Not(Dilate(scene.body, 24));
  int farPixels = 0, lit = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!far[Index(x, y)]) continue;
      ++farPixels;
      const uint8_t* p = Px(out, x, y);
      if (p[0] || p[1] || p[2] || p[3]) ++lit;
    }
  EXPECT_GT(farPixels, kW * kH / 10);
  EXPECT_EQ(lit, 0) << "pixels far from the body that are not (0, 0, 0, 0)";
  int covered = 0, bodyPixels = 0;
  for (size_t i = 0; i < scene.solid.size(); ++i)
    if (scene.solid[i]) {
      ++bodyPixels;
      if (out.pixels[i * 4 + 3] == 255) ++covered;
    }
  EXPECT_GT(covered, bodyPixels * 9 / 10) << "the gel leaves the body uncovered";
}

TEST_P(GlorpLookTest, DripsHangBelowTheBodyOnlyWhenDripIsOn) {
  const Scene& scene = TheScene();
  // Without the rim tube, gel outside the body is only the ragged creep along
  // the small blur, and the drips.
  const Image& none = Render({{"Rim_3D", 0.0f}, {"Drip", 0.0f}});
  const Image& drips = Render({{"Rim_3D", 0.0f}, {"Drip", 0.4f}});
  // The small blur (two passes of +-4 field texels) and the creep's noise
  // stay within 5 px of the silhouette; beyond that, gel can only be a drip.
  const Mask beyondCreep = Not(Dilate(scene.body, 5));
  int gelWithoutDrips = 0, added = 0, addedNotBelow = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (beyondCreep[Index(x, y)] && Px(none, x, y)[3] > 0) ++gelWithoutDrips;
      if (scene.body[Index(x, y)] || Px(drips, x, y)[3] <= Px(none, x, y)[3]) continue;
      ++added;
      // Drip 0.4 hangs at most 0.056 image heights (10 px); 2 px more for
      // the field's coarser grid.
      bool below = false;
      for (int dy = 1; dy <= 12 && !below; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y - dy;
          if (xx >= 0 && xx < kW && yy >= 0 && scene.body[Index(xx, yy)]) below = true;
        }
      if (!below) ++addedNotBelow;
    }
  EXPECT_EQ(gelWithoutDrips, 0) << "pixels past the creep with Drip 0";
  EXPECT_GT(added, 0) << "Drip 0.4 adds no gel outside the body";
  EXPECT_EQ(addedNotBelow, 0) << "gel Drip 0.4 adds with no body just above it";
}

TEST_P(GlorpLookTest, RimTubeChangesOnlyTheOutline) {
  const Scene& scene = TheScene();
  const Image& flat = Render({{"Rim_3D", 0.0f}});
  const Mask outline = Outline(scene.body);
  // The tube follows the large blur, which reaches 14 px from the outline.
  const Mask farFromOutline = Not(Dilate(outline, 16));
  const Mask onOutline = Dilate(outline, 1);
  struct Case {
    float rim;
    int minPercent;  // of the pixels within 1 px of the outline that change
  };
  // The lumps thin the tube to nothing in places, so only part of the
  // outline carries it. At the default width 41 % (performer) and 26 %
  // (footage) of those pixels change by more than 8/255; the thinnest tube,
  // just above the off threshold, changes 18 % and 12 % (a tube that Rim_3D 0
  // failed to switch off leaves under 1 %).
  const Case cases[] = {{0.45f, 15}, {0.002f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Rim_3D " << c.rim << " against 0");
    const Image& rim = Render({{"Rim_3D", c.rim}});
    int farChanged = 0, near = 0, nearChanged = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int d = MaxChannelDifference(rim, flat, x, y);
        if (farFromOutline[Index(x, y)] && d > 0) ++farChanged;
        if (onOutline[Index(x, y)]) {
          ++near;
          if (d > 8) ++nearChanged;
        }
      }
    EXPECT_EQ(farChanged, 0) << "pixels far from the outline change";
    EXPECT_GT(nearChanged, near * c.minPercent / 100);
  }
}

TEST_P(GlorpLookTest, VolumeLightingChangesOnlyTheBody) {
  const Scene& scene = TheScene();
  const Image& flat = Render({});
  const Image& lit = Render({{"Volume_3D", 1.0f}});
  // The lighting fades in with the mask and its small blur, which stay
  // within 5 px of the silhouette.
  const Mask outside = Not(Dilate(scene.body, 5));
  int outsideChanged = 0, bodyPixels = 0, bodyChanged = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int d = MaxChannelDifference(flat, lit, x, y);
      if (outside[Index(x, y)] && d > 0) ++outsideChanged;
      if (scene.body[Index(x, y)]) {
        ++bodyPixels;
        if (d > 8) ++bodyChanged;
      }
    }
  EXPECT_EQ(outsideChanged, 0) << "Volume_3D changes pixels away from the body";
  // Most of the body is relief (edges, luma); about 75 % changes by more
  // than 8/255 on both scenes.
  EXPECT_GT(bodyChanged, bodyPixels / 2);
}

// The input as the main pass reads it at an output pixel's centre: the
// bilinear blend of the four nearest input pixels, premultiplied.
std::array<double, 4> InputAt(const Image& input, int x, int y) {
  const double u = (x + 0.5) / kW * input.width - 0.5;
  const double v = (y + 0.5) / kH * input.height - 0.5;
  const int x0 = std::clamp(static_cast<int>(std::floor(u)), 0, input.width - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(v)), 0, input.height - 1);
  const int x1 = std::min(x0 + 1, input.width - 1), y1 = std::min(y0 + 1, input.height - 1);
  const double fx = std::clamp(u - x0, 0.0, 1.0), fy = std::clamp(v - y0, 0.0, 1.0);
  std::array<double, 4> out{};
  for (int c = 0; c < 4; ++c) {
    const double top = input.At(x0, y0)[c] * (1 - fx) + input.At(x1, y0)[c] * fx;
    const double bottom = input.At(x0, y1)[c] * (1 - fx) + input.At(x1, y1)[c] * fx;
    out[c] = top * (1 - fy) + bottom * fy;
  }
  return out;
}

TEST_P(GlorpLookTest, MetalZeroKeepsTheInputsOwnColours) {
  const Scene& scene = TheScene();
  // Coverage 0 leaves veins only where the coverage noise exceeds 0.88, and
  // without drips nothing else forces them; without the rim tube the body
  // shows its underlay.
  const Params bare = {{"Coverage", 0.0f}, {"Drip", 0.0f}, {"Rim_3D", 0.0f}};
  Params own = bare, metal = bare;
  own.push_back({"Metal", 0.0f});
  metal.push_back({"Metal", 1.0f});
  const Image& ownOut = Render(own);
  const Image& metalOut = Render(metal);
  // Away from the edge, where the input is opaque.
  const Mask inside = Not(Dilate(Not(scene.solid), 3));
  int n = 0, keptOwn = 0, keptMetal = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!inside[Index(x, y)]) continue;
      ++n;
      const std::array<double, 4> in = InputAt(scene.input, x, y);
      // GL's 8-bit filter weights and the round trip through straight
      // colour: 2/255.
      auto shows = [&](const Image& out) {
        for (int c = 0; c < 4; ++c)
          if (std::abs(Px(out, x, y)[c] - in[c]) > 2.0) return false;
        return true;
      };
      if (shows(ownOut)) ++keptOwn;
      if (shows(metalOut)) ++keptMetal;
    }
  // Everywhere but the few spots a vein may still cover.
  EXPECT_GT(keptOwn, n * 95 / 100) << "of " << n << " body pixels";
  EXPECT_LT(keptMetal, n / 20) << "Metal 1 still shows the input; of " << n;
}

TEST_P(GlorpLookTest, EachPaletteColoursTheBodyInItsOwnColours) {
  const Scene& scene = TheScene();
  // Dark and body tint of each palette: the body is mostly the metallic
  // underlay, a blend from one to the other.
  static const unsigned kDarkTint[5][2] = {{0x3A1F66, 0x8F7AD0},
                                           {0x0D3A06, 0x3F9E2A},
                                           {0x361B3C, 0x613869},
                                           {0x3A2503, 0xB88A2E},
                                           {0x0A2640, 0x5A8FB0}};
  using Colour = std::array<double, 3>;
  auto rgb = [](unsigned hex) {
    return Colour{(hex >> 16 & 255u) / 255.0, (hex >> 8 & 255u) / 255.0, (hex & 255u) / 255.0};
  };
  auto distance = [](const Colour& a, const Colour& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
  };
  auto toSegment = [&](const Colour& m, const Colour& a, const Colour& b) {
    double num = 0, len = 0;
    for (int c = 0; c < 3; ++c) {
      num += (m[c] - a[c]) * (b[c] - a[c]);
      len += (b[c] - a[c]) * (b[c] - a[c]);
    }
    const double t = std::clamp(num / len, 0.0, 1.0);
    return distance(m, Colour{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]),
                              a[2] + t * (b[2] - a[2])});
  };

  const Mask inside = Not(Dilate(Not(scene.solid), 3));
  std::array<Colour, 5> mean{};
  for (int p = 0; p < 5; ++p) {
    const Image& out = Render({{"Palette", static_cast<float>(p)}});
    int n = 0;
    for (size_t i = 0; i < inside.size(); ++i) {
      const uint8_t* px = &out.pixels[i * 4];
      if (!inside[i] || px[3] == 0) continue;
      ++n;
      for (int c = 0; c < 3; ++c) mean[p][c] += static_cast<double>(px[c]) / px[3];
    }
    ASSERT_GT(n, 0);
    for (double& c : mean[p]) c /= n;
  }
  for (int p = 0; p < 5; ++p) {
    SCOPED_TRACE(::testing::Message() << "palette " << p << " mean body colour " << mean[p][0]
                                      << ", " << mean[p][1] << ", " << mean[p][2]);
    // On both scenes the mean lies within 0.04 of its own dark-to-tint line
    // and at least 0.11 from every other palette's (0..1 RGB units).
    const double own = toSegment(mean[p], rgb(kDarkTint[p][0]), rgb(kDarkTint[p][1]));
    EXPECT_LT(own, 0.06);
    for (int q = 0; q < 5; ++q) {
      if (q == p) continue;
      EXPECT_GT(toSegment(mean[p], rgb(kDarkTint[q][0]), rgb(kDarkTint[q][1])), own + 0.06)
          << "nearer palette " << q;
      // Clearly different looks: the closest two means are 0.24 apart.
      EXPECT_GT(distance(mean[p], mean[q]), 0.15) << "palette " << q;
    }
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Scenes, GlorpLookTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& scene) {
                           return scene.param == 0 ? std::string("Performer")
                                                   : std::string("Footage");
                         });
