// Qiv Glorp on a real dancer in motion (the shared footage, a keyed person
// turning), as a host sees it: the veins must slosh with the body without
// breaking into grain, and the motion reveal's trail must be gone some
// seconds after the dancer stops. The built-in performer's smooth luma hides
// both faults; textured footage shows them.
//
// Pictures are written to QIV_TEST_OUTPUT_DIR/footage_motion so a person can
// look at them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/Image.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/Png.h"

namespace {

using fxhost::Image;
using Params = std::vector<std::pair<std::string, float>>;
using Mask = std::vector<bool>;

// How a run plays the footage: `moving` host frames step through the
// footage's frames one by one, then `still` more frames repeat the last one.
struct Play {
  int width, height;
  double fps;
  int moving;
  int still = 0;
};

class FootageMotionTest : public hosttest::FootageSuite<45> {
 protected:
  // Footage frame i, premultiplied, top row first.
  Image Frame(int i) {
    Image frame;
    std::string error;
    EXPECT_TRUE(fxhost::ReadPng(frames[static_cast<size_t>(i)], &frame, &error)) << error;
    fxhost::PremultiplyAlpha(frame);
    return frame;
  }

  // The output of the run's last frame (premultiplied, top row first),
  // written to the output folder as `name`.png.
  Image Render(const std::string& name, const Play& play, const Params& params) {
    fxhost::HostInstance host(plugin);
    std::string error;
    EXPECT_TRUE(host.Instantiate(play.width, play.height, &error)) << error;
    for (const auto& p : params) EXPECT_TRUE(host.SetParameter(p.first, p.second)) << p.first;
    fxhost::InputTexture input;
    for (int k = 0; k < play.moving + play.still; ++k) {
      if (k < play.moving) {
        const Image frame = fxhost::FlippedRows(Frame(k));
        EXPECT_TRUE(input.Upload(frame.pixels.data(), static_cast<unsigned>(frame.width),
                                 static_cast<unsigned>(frame.height), 0, 0, &error))
            << error;
      }
      host.SetTime(1.0 + k / play.fps);
      EXPECT_TRUE(host.ProcessFrame(&input)) << "frame " << k;
    }
    Image out = hosttest::OutputTopFirst(host);
    EXPECT_TRUE(host.Deinstantiate());
    for (const std::string& line : host.Problems()) ADD_FAILURE() << name << ": " << line;
    input.Release();

    const std::filesystem::path dir =
        std::filesystem::path(QIV_TEST_OUTPUT_DIR) / "footage_motion";
    std::filesystem::create_directories(dir);
    const std::filesystem::path picture = dir / (name + ".png");
    std::filesystem::remove(picture);
    Image straight = out;
    fxhost::UnpremultiplyAlpha(straight);
    EXPECT_TRUE(fxhost::WritePng(picture.string(), straight, &error)) << error;
    return out;
  }

  // The body of footage frame i on a w x h output: the input pixel under each
  // output pixel's centre is opaque, `erode` pixels in from the outline.
  Mask Body(int i, int w, int h, int erode) {
    const Image frame = Frame(i);
    Mask body(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        body[static_cast<size_t>(y) * w + x] =
            frame.At((2 * x + 1) * frame.width / (2 * w), (2 * y + 1) * frame.height / (2 * h))[3] ==
            255;
    Mask out = body;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int dy = -erode; dy <= erode; ++dy)
          for (int dx = -erode; dx <= erode; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= w || yy >= h || !body[static_cast<size_t>(yy) * w + xx])
              out[static_cast<size_t>(y) * w + x] = false;
          }
    return out;
  }

};

double Luma(const Image& image, int x, int y) {
  const uint8_t* p = image.At(x, y);
  return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// Grain: the mean absolute Laplacian of the luma over the body's pixels. The
// veins' tubes are smooth over several pixels; where the vein pattern is torn
// into specks and pinholes, the luma changes from one pixel to the next.
double Grain(const Image& out, const Mask& body) {
  double sum = 0.0;
  int n = 0;
  for (int y = 1; y + 1 < out.height; ++y)
    for (int x = 1; x + 1 < out.width; ++x) {
      if (!body[static_cast<size_t>(y) * out.width + x]) continue;
      sum += std::fabs(Luma(out, x - 1, y) + Luma(out, x + 1, y) + Luma(out, x, y - 1) +
                       Luma(out, x, y + 1) - 4.0 * Luma(out, x, y));
      ++n;
    }
  return n ? sum / n : 0.0;
}

// The share of the mask's pixels whose largest channel difference exceeds
// `levels`.
double ShareDiffering(const Image& a, const Image& b, const Mask& mask, int levels) {
  int n = 0, differ = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!mask[static_cast<size_t>(y) * a.width + x]) continue;
      ++n;
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(a.At(x, y)[c] - b.At(x, y)[c]));
      if (d > levels) ++differ;
    }
  return n ? static_cast<double>(differ) / n : 0.0;
}

struct GrainCase {
  int frame;      // the footage frame rendered (the dancer turns throughout)
  float inertia;
};

// The veins follow the spring's displacement. Per field texel the flow that
// drives the spring is noisy on textured footage; veins that followed it
// texel by texel were torn into specks (1.5x to 1.8x the grain at Inertia 0).
// Moving with what the body carries as one piece, they stay within 1.15x of
// the still pattern, and still visibly move: at least 10 % of the body's
// pixels differ by more than 8 levels from Inertia 0 (the sloshing shifts the
// whole pattern; about 45 % here).
TEST_F(FootageMotionTest, VeinsSloshWithTheBodyWithoutBreakingIntoGrain) {
  constexpr int kW = 854, kH = 480;
  const GrainCase cases[] = {{20, 1.0f}, {20, 2.0f}, {40, 1.0f}, {40, 2.0f}};
  for (const GrainCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frame " << c.frame << ", Inertia " << c.inertia);
    const Play play{kW, kH, 30.0, c.frame + 1};
    const std::string at = "frame" + std::to_string(c.frame);
    const Image still = Render("grain_" + at + "_inertia0", play, {{"Inertia", 0.0f}});
    const Image moved = Render("grain_" + at + "_inertia" + std::to_string(int(c.inertia)), play,
                               {{"Inertia", c.inertia}});
    const Mask body = Body(c.frame, kW, kH, 4);
    const double g0 = Grain(still, body), g = Grain(moved, body);
    EXPECT_LE(g, 1.15 * g0) << "grain " << g << " against " << g0 << " at Inertia 0";
    if (c.inertia == 1.0f) {
      EXPECT_GE(ShareDiffering(still, moved, body, 8), 0.10) << "the veins do not move";
    }
  }
}

// The dancer moves for 40 frames at 60 fps, then stands still for 10 s. At
// Motion_Decay 0.99 the trail keeps 0.99 per frame: 0.99^600 = 0.0024 of it
// is left, far below the 0.02 from which the reveal shows any gel. So the
// picture must be that of a history that has fully decayed (Motion_Decay 0).
// An 8-bit history stopped where 0.99 of a level rounds back to the level,
// at up to 49/255: a third of the gel still showing where the dancer had been.
TEST_F(FootageMotionTest, RevealTrailIsGoneTenSecondsAfterTheDancerStops) {
  constexpr int kW = 427, kH = 240;
  const Play play{kW, kH, 60.0, 40, 600};
  const Params reveal = {{"Motion_Mode", 1.0f}, {"Palette", 3.0f}};
  Params slow = reveal, none = reveal;
  slow.push_back({"Motion_Decay", 0.99f});
  none.push_back({"Motion_Decay", 0.0f});
  const Image trail = Render("reveal_decay099_still10s", play, slow);
  const Image gone = Render("reveal_decay0_still10s", play, none);
  // Every body pixel, the outline included.
  const Mask body = Body(play.moving - 1, kW, kH, 0);
  EXPECT_LE(ShareDiffering(trail, gone, body, 0), 0.01);
}

}  // namespace
