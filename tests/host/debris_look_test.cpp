// Debris as a host sees it: Qiv Glorp with each of the ten materials at full
// amount renders 120 frames of the built-in performer (the whole 6-second
// script: swing, side step, pause, step back) through plugMain alone. Every
// frame must leave no GL error and the host's GL state as it was (a host
// whose state is nowhere at its defaults), draw only inside the host's
// viewport, and give valid premultiplied colour; pieces must show up away from the body, where
// the gel itself never reaches. A few frames of each run are written to
// QIV_TEST_OUTPUT_DIR/debris_look so a person can look at them.
//
// Gas Fire, where the look is all soft, is also looked at full size after
// 40 frames of the swing: its haze must end softly, without the hard lines
// an eye picks out over black.
//
// The analysis fields are 480 texels wide whatever the output size, and
// their height follows the viewport's shape: a wide 4:1 frame keeps them
// short, which is most of what a frame costs on llvmpipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/Image.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/Png.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

using fxhost::Image;

constexpr int kW = 192, kH = 48;
constexpr int kFrames = 120;
constexpr double kFps = 20.0;
// Frames kept as pictures: mid-swing, mid-step, in the pause.
constexpr int kKept[] = {30, 55, 80};

struct Material {
  const char* name;
  float option;  // the "Material" value
};

const Material kMaterials[] = {
    {"Fragment", 2}, {"Solid", 3},  {"LeafPaper", 4}, {"Water", 5},     {"Viscous", 6},
    {"GasFire", 7},  {"Light", 8},  {"Sparks", 9},    {"SandDust", 10}, {"Digital", 11},
};

void PrintTo(const Material& material, std::ostream* os) { *os << material.name; }

// Pixels of the performer at this time and in the 0.3 s before it (the
// smoothed mask lags the moving body), grown by `reach` pixels: everywhere
// else the gel is transparent black. Top row first, w x h.
std::vector<bool> NearTheBody(double t, int reach, int w = kW, int h = kH) {
  std::vector<bool> near(static_cast<size_t>(w) * h, false);
  for (double back = 0.0; back <= 0.3; back += 0.05) {
    const Image frame = fxhost::RenderTestPerformer(t - back, w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (frame.At(x, y)[3] > 0) near[static_cast<size_t>(y) * w + x] = true;
  }
  // Grown across, then up and down: a square of side 2 reach + 1 around
  // every pixel of the body.
  const auto grow = [reach](std::vector<bool>& cells, int count, int length, size_t stride,
                            size_t step) {
    std::vector<int> sums(static_cast<size_t>(length) + 1);
    for (int line = 0; line < count; ++line) {
      const auto at = [&](int k) { return static_cast<size_t>(line) * stride + k * step; };
      for (int k = 0; k < length; ++k) sums[k + 1] = sums[k] + (cells[at(k)] ? 1 : 0);
      for (int k = 0; k < length; ++k)
        cells[at(k)] = sums[std::min(length, k + reach + 1)] > sums[std::max(0, k - reach)];
    }
  };
  grow(near, h, w, static_cast<size_t>(w), 1);
  grow(near, w, h, 1, static_cast<size_t>(w));
  return near;
}

class DebrisLookTest : public hosttest::GlorpSuite,
                       public ::testing::WithParamInterface<Material> {};

TEST_P(DebrisLookTest, TheWholeScriptRendersCleanlyWithPiecesAwayFromTheBody) {
  const Material& material = GetParam();
  // A host with nothing at defaults: an offset viewport in a larger
  // framebuffer, its own vertex array, a separate read framebuffer.
  fxhost::HostInstance host(plugin, fxhost::HostGLSetup::Busy());
  std::string error;
  ASSERT_TRUE(host.Instantiate(kW, kH, &error)) << error;
  ASSERT_TRUE(host.SetParameter("Material", material.option));
  ASSERT_TRUE(host.SetParameter("Debris", 1.0f));
  fxhost::InputTexture input;
  const std::filesystem::path dir = std::filesystem::path(QIV_TEST_OUTPUT_DIR) / "debris_look";
  std::filesystem::create_directories(dir);
  for (const int f : kKept)
    std::filesystem::remove(dir / (std::string(material.name) + "_" + std::to_string(f) + ".png"));

  int invalidFrames = 0, awayFromBody = 0, outsideViewport = 0;
  for (int f = 0; f < kFrames; ++f) {
    const double t = f / kFps;
    SCOPED_TRACE(::testing::Message() << "frame " << f << ", t = " << t);
    const Image picture = fxhost::FlippedRows(fxhost::RenderTestPerformer(t, kW, kH));
    ASSERT_TRUE(input.Upload(picture.pixels.data(), kW, kH, 0, 0, &error)) << error;
    ASSERT_TRUE(host.SetTime(t));
    ASSERT_TRUE(host.ProcessFrame(&input));
    // The margin around the viewport stays as the host made it.
    const FFGLViewportStruct viewport = host.Viewport();
    const fxhost::HostFramebuffer& fb = host.Framebuffer();
    const std::vector<uint8_t> whole = fb.ReadPixels();
    for (unsigned y = 0; y < fb.Height(); ++y)
      for (unsigned x = 0; x < fb.Width(); ++x) {
        const bool inside = x >= viewport.x && x < viewport.x + viewport.width &&
                            y >= viewport.y && y < viewport.y + viewport.height;
        if (!inside && whole[(static_cast<size_t>(y) * fb.Width() + x) * 4 + 3] != 0)
          ++outsideViewport;
      }
    Image out = hosttest::OutputTopFirst(host);

    bool valid = true;
    for (size_t i = 0; i < out.pixels.size(); i += 4)
      for (size_t c = 0; c < 3; ++c) valid = valid && out.pixels[i + c] <= out.pixels[i + 3];
    if (!valid) ++invalidFrames;
    // The large blur reaches 21 field texels (8.4 px at this width) and the
    // gel's drips hang 0.056 image heights (2.7 px): 12 px is past both.
    const std::vector<bool> near = NearTheBody(t, 12);
    for (size_t i = 0; i < near.size(); ++i)
      if (!near[i] && out.pixels[i * 4 + 3] > 0) ++awayFromBody;

    if (std::find(std::begin(kKept), std::end(kKept), f) != std::end(kKept)) {
      fxhost::UnpremultiplyAlpha(out);
      const std::string file = std::string(material.name) + "_" + std::to_string(f) + ".png";
      EXPECT_TRUE(fxhost::WritePng((dir / file).string(), out, &error)) << error;
    }
  }
  EXPECT_EQ(invalidFrames, 0) << "frames with colour above alpha";
  EXPECT_EQ(outsideViewport, 0) << "pixels drawn outside the host's viewport";
  EXPECT_GT(awayFromBody, 0) << "no piece left the body in the whole script";
  EXPECT_TRUE(host.Deinstantiate());
  for (const std::string& line : host.Problems()) ADD_FAILURE() << line;
}

INSTANTIATE_TEST_SUITE_P(Materials, DebrisLookTest, ::testing::ValuesIn(kMaterials),
                         [](const ::testing::TestParamInfo<Material>& material) {
                           return std::string(material.param.name);
                         });

// ---- Gas Fire: soft haze

class GasFireHazeTest : public hosttest::GlorpSuite {};

// Gas Fire at full amount after 40 frames of the swing on the host's clock
// at 30 fps, looked at as a user first sees it, full size over black: puffs
// of every age fill the right half of the picture. A hard edge in that soft
// haze: two neighbouring pixels, both thin (alpha below 160) and away from
// the body, whose alpha differs by 4 levels or more and by more than twice
// the step of the pair before them on the same line; at 1280 x 720 the
// smooth lobes of the puffs change by less than that from one pixel to the
// next, or (the densest lobes, about 4 levels a pixel) steadily. A puff's colour jumping to a default where the effect it was cut
// from ends (its glow's alpha follows its colour) drew straight and stepped
// lines through the haze: 576 such pairs here.
TEST_F(GasFireHazeTest, HasNoHardEdgesAwayFromTheBody) {
  constexpr int w = 1280, h = 720;
  constexpr int frames = 40;
  constexpr double fps = 30.0;
  // Above the floor band (uv.y 0.08; row y's centre is at (h - y - 0.5) / h,
  // top row first), where the floor shadow's own steep fall would count.
  constexpr int bandTop = 662;
  // The gel reaches past the performer's edge by its blur (about 0.08
  // picture heights) and its drips; farther than that from where the body
  // was in the last 0.3 s, what is drawn is debris alone.
  constexpr int away = 58;  // 0.08 x 720

  // The pieces fly in picture units and the analysis fields are 480 texels
  // wide at any size, so the first 39 frames run at a quarter of the size,
  // a sixteenth of their cost, and the host then resizes for the frame that
  // is looked at.
  fxhost::HostInstance host(plugin);
  std::string error;
  ASSERT_TRUE(host.Instantiate(w / 4, h / 4, &error)) << error;
  ASSERT_TRUE(host.SetParameter("Material", 7.0f));  // "Gas Fire"
  ASSERT_TRUE(host.SetParameter("Debris", 1.0f));
  fxhost::InputTexture input;
  const double t = (frames - 1) / fps;
  for (int f = 0; f < frames; ++f) {
    const bool last = f + 1 == frames;
    const int fw = last ? w : w / 4, fh = last ? h : h / 4;
    if (last) {
      ASSERT_TRUE(host.Resize(fw, fh));
    }
    const Image picture = fxhost::FlippedRows(fxhost::RenderTestPerformer(f / fps, fw, fh));
    ASSERT_TRUE(input.Upload(picture.pixels.data(), fw, fh, 0, 0, &error)) << error;
    ASSERT_TRUE(host.SetTime(f / fps));
    ASSERT_TRUE(host.ProcessFrame(&input)) << "frame " << f;
  }
  const Image out = hosttest::OutputTopFirst(host);
  EXPECT_TRUE(host.Deinstantiate());
  for (const std::string& line : host.Problems()) ADD_FAILURE() << line;

  const std::filesystem::path file =
      std::filesystem::path(QIV_TEST_OUTPUT_DIR) / "debris_look" / "GasFire_haze.png";
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::remove(file);
  Image straight = out;
  fxhost::UnpremultiplyAlpha(straight);
  EXPECT_TRUE(fxhost::WritePng(file.string(), straight, &error)) << error;

  const std::vector<bool> near = NearTheBody(t, away, w, h);
  const auto alpha = [&](int x, int y) { return static_cast<int>(out.At(x, y)[3]); };
  const auto soft = [&](int x, int y) {
    return !near[static_cast<size_t>(y) * w + x] && alpha(x, y) < 160;
  };
  int pairs = 0, haze = 0;
  for (int y = 0; y < bandTop; ++y)
    for (int x = 0; x < w; ++x) {
      if (!soft(x, y)) continue;
      haze += alpha(x, y) > 0;
      // The step to the next pixel right or down, against the step to here.
      const auto hard = [&](int nx, int ny, int px, int py) {
        const int step = std::abs(alpha(x, y) - alpha(nx, ny));
        const int before = px >= 0 && py >= 0 ? std::abs(alpha(px, py) - alpha(x, y)) : 0;
        return step >= 4 && step > 2 * before;
      };
      if (x + 1 < w && soft(x + 1, y) && hard(x + 1, y, x - 1, y)) ++pairs;
      if (y + 1 < bandTop && soft(x, y + 1) && hard(x, y + 1, x, y - 1)) ++pairs;
    }
  std::printf("Gas Fire haze: %d pixels, %d hard-edge pairs\n", haze, pairs);
  EXPECT_GT(haze, w * h / 5) << "too little haze to look at: " << file.string();
  EXPECT_LE(pairs, 5) << "hard edges in the haze: " << file.string();
}

}  // namespace
