// The stage tiles: the input stabiliser draws only the tiles where the host's
// input or either of its two results holds any alpha, and the mask downsample
// and the tile alpha read its result only near them. That must change no
// value anywhere: two instances, one with the stage tiles and one drawing
// every pixel of those passes (both with the tile map), see the same frames
// and must hold the same bytes in the picture, in both stabilised targets
// (all of them, beyond the picture too), in the mask fields and in the tile
// map, after every frame. The frames take the performer away and back, change
// the input's size, halve the render scale, switch the reveal on and off and
// put alpha in the input texture beyond the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/glorp/Glorp.h"
#include "framework/EffectView.h"
#include "tests/gl/EffectFixture.h"
#include "tests/gl/GlslHarness.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

constexpr int kW = 384, kH = 216;

using Settings = std::vector<std::pair<const char*, float>>;

// One frame's input: the performer at time t (or nothing), w x h visible in
// a texture of hw x hh (0: the visible size), and the Motion_Mode option.
struct Shot {
  bool performer = true;
  double t = 1.6;
  int w = kW, h = kH;
  int hw = 0, hh = 0;
  float motionMode = 0.0f;
  uint8_t beyond = 0;  // the alpha of the grey beyond the picture
};

struct Case {
  const char* name;
  Settings settings;
  int frames;
  Shot (*shot)(int frame);
  int tiledFrames;  // at least this many frames draw the stabiliser on tiles
  int viewW = kW, viewH = kH;  // the host's framebuffer
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

double Swing(int f) { return 1.6 + f / 30.0; }

// The performer at time t, premultiplied, rows bottom-up, or nothing; with
// hardware beyond the picture, that part holds a grey of alpha `beyond` from
// 8 texels past the picture's edge (further than any read of the picture
// reaches, so only the stabiliser's own targets keep it).
std::vector<uint8_t> Picture(const Shot& s) {
  const int hw = s.hw ? s.hw : s.w, hh = s.hh ? s.hh : s.h;
  std::vector<uint8_t> px(static_cast<size_t>(hw) * hh * 4, 0);
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < hw; ++x)
      if (x >= s.w + 8 || y >= s.h + 8)
        for (int c = 0; c < 4; ++c)
          px[(static_cast<size_t>(y) * hw + x) * 4 + c] =
              static_cast<uint8_t>(c < 3 ? 90 * s.beyond / 255 : s.beyond);
  if (!s.performer) return px;
  const fxhost::Image im = fxhost::RenderTestPerformer(s.t, s.w, s.h);
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      for (int c = 0; c < 4; ++c)
        px[(static_cast<size_t>(y) * hw + x) * 4 + c] =
            im.pixels[(static_cast<size_t>(s.h - 1 - y) * s.w + x) * 4 + c];
  return px;
}

class StageTilesTest : public glsltest::GlTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    setenv("FX_DEMO_CLOCK", "1", 0);
    GlTest::SetUp();
  }
  void TearDown() override {
    input.Release();
    host.Release();
    GlTest::TearDown();
  }

  std::unique_ptr<Glorp> Make(const Settings& settings, bool stageTiles) {
    auto effect = std::make_unique<Glorp>();
    for (const auto& [name, value] : settings) effect->FindParam(name)->SetValue(value);
    fx::Inspect(*effect).ChangeSteps().tileMap.SetStageTiles(stageTiles);
    FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(host.Width()),
                                static_cast<FFUInt32>(host.Height())};
    EXPECT_EQ(effect->InitGL(&viewport), FF_SUCCESS);
    return effect;
  }

  std::vector<uint8_t> Frame(Glorp& effect, const Shot& s) {
    effect.FindParam("Motion_Mode")->SetValue(s.motionMode);
    const std::vector<uint8_t> px = Picture(s);
    if (s.hw) {
      // The whole texture first (the part beyond the picture stays), then
      // the picture inside it.
      EXPECT_TRUE(input.Upload(px.data(), s.hw, s.hh));
      std::vector<uint8_t> visible(static_cast<size_t>(s.w) * s.h * 4);
      for (int y = 0; y < s.h; ++y)
        std::copy_n(&px[static_cast<size_t>(y) * s.hw * 4], s.w * 4,
                    &visible[static_cast<size_t>(y) * s.w * 4]);
      EXPECT_TRUE(input.Upload(visible.data(), s.w, s.h, s.hw, s.hh));
    } else {
      EXPECT_TRUE(input.Upload(px.data(), s.w, s.h));
    }
    EXPECT_EQ(gltest::RunHostFrame(effect, &input, host, s.t), FF_SUCCESS);
    return host.ReadPixels();
  }

  fxhost::HostFramebuffer host;
  fxhost::InputTexture input;
};

// Both targets must exist in both instances or in neither, and hold the same.
void ExpectSameTargets(const fx::RenderTarget& a, const fx::RenderTarget& b, const char* what) {
  ASSERT_EQ(a.Exists(), b.Exists()) << what;
  if (!a.Exists()) return;
  const gltest::TexelGrid ga = gltest::ReadTarget(a), gb = gltest::ReadTarget(b);
  ASSERT_EQ(ga.width, gb.width) << what;
  ASSERT_EQ(ga.height, gb.height) << what;
  size_t differ = 0;
  for (size_t i = 0; i < ga.texels.size(); ++i) differ += ga.texels[i] == gb.texels[i] ? 0 : 1;
  EXPECT_EQ(differ, 0u) << what << ": texels that differ";
}

TEST_P(StageTilesTest, ChangesNoValueAnywhere) {
  const Case& c = GetParam();
  ASSERT_TRUE(host.Create(c.viewW, c.viewH));
  auto staged = Make(c.settings, true);
  auto whole = Make(c.settings, false);
  int tiledFrames = 0;
  for (int f = 0; f < c.frames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const Shot s = c.shot(f);
    const std::vector<uint8_t> a = Frame(*staged, s);
    const std::vector<uint8_t> b = Frame(*whole, s);
    ASSERT_EQ(a.size(), b.size());
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i] == b[i] ? 0 : 1;
    EXPECT_EQ(differ, 0u) << "picture bytes that differ";
    const fx::FrameSteps& sa = fx::Inspect(*staged).Steps();
    const fx::FrameSteps& sb = fx::Inspect(*whole).Steps();
    EXPECT_FALSE(sb.stabiliser.DrewTiles());
    tiledFrames += sa.stabiliser.DrewTiles() ? 1 : 0;
    for (int k = 0; k < 2; ++k)
      ExpectSameTargets(sa.stabiliser.Stabilised().target[k], sb.stabiliser.Stabilised().target[k],
                        k ? "stabilised target 1" : "stabilised target 0");
    const fx::FieldGroup& fa = fx::Inspect(*staged).Fields();
    const fx::FieldGroup& fb = fx::Inspect(*whole).Fields();
    ExpectSameTargets(fa.mask.Current(), fb.mask.Current(), "mask field");
    ExpectSameTargets(fa.rawA, fb.rawA, "raw field");
    ExpectSameTargets(sa.tileMap.Map(), sb.tileMap.Map(), "tile map");
    if (HasFailure()) break;
  }
  EXPECT_GE(tiledFrames, c.tiledFrames);
  staged->DeInitGL();
  whole->DeInitGL();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, StageTilesTest,
    ::testing::Values(
        // Moving, gone for long enough that the slowest fade ends, back in
        // another pose.
        Case{"PerformerLeavesAndComesBack", {{"Edge_Smooth", 1.0f}}, 70,
             [](int f) {
               Shot s;
               s.performer = f < 10 || f >= 60;
               s.t = f < 10 ? Swing(f) : 3.1 + f / 30.0;
               return s;
             },
             60},
        // A smaller input texture (the pair is made again), then a window of
        // a larger one (the same pair, the picture's part of it moves).
        Case{"InputChangesSize", {}, 30,
             [](int f) {
               Shot s;
               s.t = Swing(f);
               if (f >= 10) s.w = 320, s.h = 180;
               if (f >= 20) s.w = 300, s.h = 170, s.hw = 320, s.hh = 180;
               return s;
             },
             18},
        Case{"HalfScale", {{"Render_Scale", 3.0f}}, 14, [](int f) {
               Shot s;
               s.t = Swing(f);
               return s;
             },
             10},
        // A luma key sees any alpha above 0.
        Case{"LumaKey", {{"Mask_Source", 1.0f}}, 14, [](int f) {
               Shot s;
               s.t = Swing(f);
               return s;
             },
             10},
        // A faint grey beyond the picture in the input texture, which the
        // stabiliser keeps in its targets, then fades there when it goes.
        Case{"AlphaBeyondThePicture", {}, 24, [](int f) {
               Shot s;
               s.t = Swing(f);
               s.w = 376, s.h = 210, s.hw = 400, s.hh = 232;
               s.beyond = f < 8 ? 40 : 0;
               return s;
             },
             16},
        // The mask downsample's reads of a 4K input reach past the zeros
        // around the tiles the stabiliser leaves out where its texels cross
        // the tiles' edges (50 tiles over 480 field texels).
        Case{"LargeInput", {}, 8, [](int f) {
               Shot s;
               s.t = Swing(f);
               s.w = 4000, s.h = 2250;
               return s;
             },
             4, 400, 225},
        // The reveal reads the stabilised pair whole; the pair is drawn
        // whole while it is on and on tiles again after.
        Case{"RevealOnAndOff", {}, 24, [](int f) {
               Shot s;
               s.t = Swing(f);
               s.motionMode = f >= 8 && f < 14 ? 1.0f : 0.0f;
               return s;
             },
             12}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
