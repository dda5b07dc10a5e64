// The motion reveal seen from a host: Qiv Glorp with Motion_Mode "Motion" on
// the built-in performer while only its right arm swings. The gel must show
// on the moving arm and nowhere on the still torso, where the output is the
// input. Every call goes through HostInstance, which checks GL errors and the
// host's GL state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

using fxhost::PerformerInfo;
using fxhost::PixelRect;

constexpr int kWidth = 320, kHeight = 180;
constexpr double kFps = 30.0;
// The trail spreads two pixels a frame and fades by a quarter at each step,
// so it is spent about eight pixels from where anything moved.
constexpr int kTrailReach = 8;

PixelRect Grown(const PixelRect& r, int by) {
  return {std::max(0, r.x0 - by), std::max(0, r.y0 - by), std::min(kWidth, r.x1 + by),
          std::min(kHeight, r.y1 + by)};
}

// The largest channel difference of one pixel; `a` and `b` rows top first.
int PixelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x, int y) {
  const size_t p = (static_cast<size_t>(y) * kWidth + x) * 4;
  int d = 0;
  for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(a[p + c] - b[p + c]));
  return d;
}

class MotionRevealTest : public hosttest::GLTest {};

// How the output compares with the input over a set of pixels.
struct Comparison {
  int pixels = 0;
  int worst = 0;  // largest channel difference
  int gel = 0;    // pixels that differ by more than the shirt's plaid does
};

TEST_F(MotionRevealTest, GelShowsOnTheSwingingArmAndNotOnTheStillTorso) {
  fxhost::PluginLibrary plugin;
  LoadPlugin(plugin, QIV_PLUGIN_PATH);
  // Motion_Mode "Motion", and "No Motion" to show the gel covers the torso
  // when the reveal does not hold it back.
  constexpr float kMotionMode[2] = {1.0f, 0.0f};
  fxhost::HostInstance reveal(plugin), everywhere(plugin);
  fxhost::HostInstance* hosts[2] = {&reveal, &everywhere};
  std::string error;
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(hosts[k]->Instantiate(kWidth, kHeight, &error)) << error;
    ASSERT_TRUE(hosts[k]->SetParameter("Motion_Mode", kMotionMode[k]));
  }
  fxhost::InputTexture input;

  // The arm from rest to the middle of its first swing, where it moves
  // fastest. Every place it has been may carry a trail.
  PerformerInfo info;
  fxhost::Image picture;
  std::vector<PixelRect> armPlaces;
  for (int f = 0; f <= 10; ++f) {
    const double t = f / kFps;
    picture = fxhost::RenderTestPerformer(t, kWidth, kHeight, &info);
    ASSERT_EQ(info.phase, fxhost::PerformerPhase::Swing);
    armPlaces.push_back(Grown(info.swingingArm, kTrailReach));
    const fxhost::Image upload = fxhost::FlippedRows(picture);
    ASSERT_TRUE(input.Upload(upload.pixels.data(), kWidth, kHeight));
    for (fxhost::HostInstance* host : hosts) {
      ASSERT_TRUE(host->SetTime(t));
      ASSERT_TRUE(host->ProcessFrame(&input));
    }
  }

  // The still torso away from every trail, and the arm where it is now.
  // Pixels at alpha 0.02 or less are left out: the stabilised input takes
  // their colour from the frame before, which the first frame does not have,
  // so the faintest edge stays black.
  const auto compare = [&](const fxhost::HostInstance& host, const PixelRect& area,
                           bool awayFromTrails) {
    fxhost::Image output(kWidth, kHeight);
    output.pixels = host.ReadOutput();
    fxhost::FlipRows(output);
    Comparison c;
    for (int y = area.y0; y < area.y1; ++y)
      for (int x = area.x0; x < area.x1; ++x) {
        if (picture.At(x, y)[3] <= 5) continue;
        if (awayFromTrails && std::any_of(armPlaces.begin(), armPlaces.end(),
                                          [&](const PixelRect& r) { return r.Contains(x, y); }))
          continue;
        ++c.pixels;
        const int d = PixelDifference(output.pixels, picture.pixels, x, y);
        c.worst = std::max(c.worst, d);
        if (d > 24) ++c.gel;
      }
    return c;
  };
  const Comparison torso = compare(reveal, info.torso, true);
  ASSERT_GT(torso.pixels, info.torso.Width() * info.torso.Height() / 4);
  // The input itself; the stabilised input premultiplies its colour again,
  // one 8-bit step at most.
  EXPECT_LE(torso.worst, 1);
  const Comparison arm = compare(reveal, info.swingingArm, false);
  ASSERT_GT(arm.pixels, 50);
  EXPECT_GE(arm.gel, arm.pixels / 2) << "gel on " << arm.gel << " of " << arm.pixels;
  const Comparison torsoCoated = compare(everywhere, info.torso, true);
  EXPECT_GE(torsoCoated.gel, torsoCoated.pixels / 2)
      << "gel on " << torsoCoated.gel << " of " << torsoCoated.pixels;

  for (const fxhost::HostInstance* host : hosts)
    for (const std::string& problem : host->Problems()) ADD_FAILURE() << problem;
}

}  // namespace
