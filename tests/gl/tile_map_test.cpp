// Tiled drawing: the main pass and the pre-pass run only on the tiles the
// performer can reach, and the rest get the pass's empty value. That must not
// change a lit pixel: frames of a moving performer are drawn by two
// instances, one with tiling and one drawing every pixel, over settings that
// push each reach to its end (the longest drips, the widest rim, a luma key,
// a reduced render scale, debris), and compared. The tiled instance may only
// differ by the rounding of its smaller quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "framework/TileMap.h"
#include "tests/gl/EffectFixture.h"
#include "tests/gl/GlslHarness.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

constexpr int kW = 384, kH = 216;

using Settings = std::vector<std::pair<const char*, float>>;

enum class Backdrop { Keyed, DarkToGrey, Empty };

// The performer at time t, premultiplied, rows bottom-up as GL reads them;
// over an opaque backdrop that runs from black at the left to mid grey at the
// right (a luma key at its default cuts the left part away), or nothing at
// all.
std::vector<uint8_t> Picture(double t, Backdrop backdrop) {
  const fxhost::Image im = fxhost::RenderTestPerformer(t, kW, kH);
  std::vector<uint8_t> px(size_t{kW} * kH * 4, 0);
  if (backdrop == Backdrop::Empty) return px;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* s = &im.pixels[(static_cast<size_t>(kH - 1 - y) * kW + x) * 4];
      uint8_t* d = &px[(static_cast<size_t>(y) * kW + x) * 4];
      const float under = backdrop == Backdrop::DarkToGrey ? 1.0f - s[3] / 255.0f : 0.0f;
      const float grey = 128.0f * x / (kW - 1);
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(s[c] + grey * under + 0.5f);
      d[3] = backdrop == Backdrop::DarkToGrey ? 255 : s[3];
    }
  return px;
}

struct Case {
  const char* name;
  Settings settings;
  Backdrop backdrop;
  bool tiles;  // the tile map is in use
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TileMapTest : public glsltest::GlTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    setenv("FX_DEMO_CLOCK", "1", 0);
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(host.Create(kW, kH));
  }
  void TearDown() override {
    input.Release();
    host.Release();
    GlTest::TearDown();
  }

  std::unique_ptr<Glorp> Make(const Settings& settings, bool tiling) {
    auto effect = std::make_unique<Glorp>();
    for (const auto& [name, value] : settings) effect->FindParam(name)->SetValue(value);
    fx::Inspect(*effect).ChangeSteps().tileMap.SetTiling(tiling);
    fx::Inspect(*effect).ChangeSteps().physics.SetSkip(tiling);
    FFGLViewportStruct viewport{0, 0, kW, kH};
    EXPECT_EQ(effect->InitGL(&viewport), FF_SUCCESS);
    return effect;
  }

  std::vector<uint8_t> Frame(Glorp& effect, double t, Backdrop backdrop) {
    const std::vector<uint8_t> px = Picture(t, backdrop);
    EXPECT_TRUE(input.Upload(px.data(), kW, kH));
    EXPECT_EQ(gltest::RunHostFrame(effect, &input, host, t), FF_SUCCESS);
    return host.ReadPixels();
  }

  fxhost::HostFramebuffer host;
  fxhost::InputTexture input;
};

// Tiles of the last frame that the main pass drew.
double LiveShare(const Glorp& effect) {
  const gltest::TexelGrid map = gltest::ReadTarget(fx::Inspect(effect).Steps().tileMap.Map());
  int live = 0;
  for (const gltest::Texel& t : map.texels) live += t[0] > 0.5f ? 1 : 0;
  return map.texels.empty() ? 0.0 : static_cast<double>(live) / map.texels.size();
}

TEST_P(TileMapTest, DrawsWhatEveryPixelWouldDraw) {
  const Case& c = GetParam();
  auto tiled = Make(c.settings, true);
  auto whole = Make(c.settings, false);
  // From rest into the swing, 30 frames a second: the body moves, the
  // fields follow with their lag, the drips and debris grow.
  for (int f = 0; f < 10; ++f) {
    const double t = 1.6 + f / 30.0;
    const std::vector<uint8_t> a = Frame(*tiled, t, c.backdrop);
    const std::vector<uint8_t> b = Frame(*whole, t, c.backdrop);
    if (f < 6) continue;
    SCOPED_TRACE("frame " + std::to_string(f));
    int far = 0, offByMore = 0, lost = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const int d = std::abs(a[i] - b[i]);
      far += d > 4 ? 1 : 0;
      offByMore += d > 1 ? 1 : 0;
      // A pixel the whole draw lights and the tiled one leaves empty.
      if (i % 4 == 3 && b[i] > 1 && a[i] == 0) ++lost;
    }
    EXPECT_EQ(lost, 0);
    // A coordinate a rounding step away can cross a vein's or a drip
    // column's edge, where the look is steep: a few values, never a region.
    EXPECT_LE(far, 8);
    EXPECT_LE(offByMore, static_cast<int>(a.size() / 1000));
  }
  if (c.tiles) {
    // The performer covers about a tenth of the picture; with the creep,
    // drips and rim around it most tiles are still far from it.
    const double share = LiveShare(*tiled);
    EXPECT_GT(share, 0.05);
    EXPECT_LT(share, 0.6);
  }
  tiled->DeInitGL();
  whole->DeInitGL();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TileMapTest,
    ::testing::Values(
        Case{"Defaults", {}, Backdrop::Keyed, true},
        Case{"LongestDrips", {{"Drip", 1.0f}, {"Coverage", 0.0f}}, Backdrop::Keyed, true},
        Case{"WidestRim", {{"Rim_3D", 1.0f}, {"Vein_Width", 1.0f}, {"Edge_Smooth", 1.0f}},
             Backdrop::Keyed, true},
        Case{"MovingFast", {{"Inertia", 2.0f}, {"Flow", 3.0f}, {"Volume_3D", 1.0f}},
             Backdrop::Keyed, true},
        Case{"HalfScale", {{"Render_Scale", 3.0f}}, Backdrop::Keyed, true},
        Case{"SparksDebris", {{"Material", 9.0f}, {"Debris", 1.0f}}, Backdrop::Keyed, true},
        // The veins' shadow read furthest off the pixel, several tiles.
        Case{"CoarsestVeins", {{"Vein_Scale", 1.0f}, {"Vein_Width", 1.0f}}, Backdrop::Keyed, true},
        // The key keeps the grey right half: more is live, all of it right.
        Case{"LumaKey", {{"Mask_Source", 1.0f}}, Backdrop::DarkToGrey, false},
        // A key sees nothing where the input is transparent.
        Case{"LumaKeyOnKeyed", {{"Mask_Source", 1.0f}}, Backdrop::Keyed, true},
        // Reached everywhere: drawn whole.
        Case{"FullFrame", {{"Scope", 0.0f}}, Backdrop::DarkToGrey, false},
        Case{"MotionMode", {{"Motion_Mode", 1.0f}}, Backdrop::Keyed, false}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST_F(TileMapTest, NothingToReachDrawsNoTileAndLeavesTransparentBlack) {
  auto effect = Make({}, true);
  std::vector<uint8_t> out;
  for (int f = 0; f < 4; ++f) out = Frame(*effect, 1.0 + f / 30.0, Backdrop::Empty);
  EXPECT_EQ(LiveShare(*effect), 0.0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0; }));
  // The pre-pass holds its far value everywhere: vein noises of 1, no lumps.
  const gltest::TexelGrid pre = gltest::ReadTarget(fx::Inspect(*effect).Steps().pre.Target());
  for (const gltest::Texel& t : pre.texels) ASSERT_EQ(t, (gltest::Texel{1.0f, 1.0f, 0.0f, 1.0f}));
  effect->DeInitGL();
}

// A float input can carry an alpha too faint for 8 bits. Where the large
// blur is 0.25 or more, the main pass draws even that (scaled by it), so the
// tiles there are live although no alpha reaches the alpha limit.
TEST_F(TileMapTest, AFaintFloatAlphaWhereTheLargeBlurReachesIsDrawn) {
  double share[2] = {0.0, 0.0};
  const float faint[2] = {0.0f, 0.001f};
  for (int i = 0; i < 2; ++i) {
    // No rim tube or drips to make the tiles live; no stabiliser, which
    // would store the alpha in 8 bits.
    auto effect = Make({{"Rim_3D", 0.0f}, {"Drip", 0.0f}, {"Edge_Smooth", 0.0f}}, true);
    for (int f = 0; f < 4; ++f) {
      const double t = 1.6 + f / 30.0;
      const std::vector<uint8_t> px = Picture(t, Backdrop::Keyed);
      std::vector<float> floats(px.size());
      for (size_t k = 0; k < px.size(); k += 4) {
        for (int c = 0; c < 4; ++c) floats[k + c] = px[k + c] / 255.0f;
        if (px[k + 3] == 0) floats[k + 3] = faint[i];
      }
      ASSERT_TRUE(input.Upload(px.data(), kW, kH));
      glBindTexture(GL_TEXTURE_2D, input.Name());
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kW, kH, 0, GL_RGBA, GL_FLOAT, floats.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      ASSERT_EQ(gltest::RunHostFrame(*effect, &input, host, t), FF_SUCCESS);
    }
    share[i] = LiveShare(*effect);
    effect->DeInitGL();
  }
  EXPECT_GT(share[1], share[0] + 0.01);
}

// Tile sides: the width over 60, to the nearest multiple of 8 pixels (at
// least 8), so 1280 / 60 = 21.3 gives 24, 1920 gives 32, 3840 gives 64 and
// 320 gives 8; the grid covers the picture, its last row or column partly.
TEST(TileReachTest, TilesAreSquaresOfWholeBlocks) {
  struct Sizes {
    fx::Size pixels;
    int side, across, down;
  };
  const Sizes cases[] = {
      {{1280, 720}, 24, 54, 30},   // 53.3 and 30 tiles
      {{1920, 1080}, 32, 60, 34},  // 33.75 down
      {{3840, 2160}, 64, 60, 34},
      {{320, 180}, 8, 40, 23},     // 22.5 down
      {{8, 8}, 8, 1, 1},
  };
  for (const Sizes& c : cases) {
    const fx::TileGeometry t = fx::TilesFor(c.pixels);
    EXPECT_EQ(t.side, c.side) << c.pixels.width;
    EXPECT_EQ(t.grid.width, c.across) << c.pixels.width;
    EXPECT_EQ(t.grid.height, c.down) << c.pixels.width;
    EXPECT_FLOAT_EQ(t.uv[0], static_cast<float>(c.side) / c.pixels.width);
    EXPECT_FLOAT_EQ(t.uv[1], static_cast<float>(c.side) / c.pixels.height);
  }
}

// The physics step is skipped on field tiles where everything it reads is
// zero, and gives exactly what stepping them would: its fields and spring
// state equal, to the bit, those of an instance that steps every texel,
// while the performer swings in, moves and leaves the picture.
TEST_F(TileMapTest, PhysicsSkipKeepsTheFieldsExact) {
  auto skipping = Make({{"Inertia", 2.0f}}, true);
  auto stepping = Make({{"Inertia", 2.0f}}, false);
  double smallestShare = 1.0, largestShare = 0.0;
  for (int f = 0; f < 24; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const double t = 1.6 + f / 30.0;
    const Backdrop backdrop = f < 16 ? Backdrop::Keyed : Backdrop::Empty;
    Frame(*skipping, t, backdrop);
    Frame(*stepping, t, backdrop);
    const fx::PhysicsPairs& a = fx::Inspect(*skipping).Fields().physics;
    const fx::PhysicsPairs& b = fx::Inspect(*stepping).Fields().physics;
    for (int i = 0; i < 2; ++i) {
      const gltest::TexelGrid fa = gltest::ReadTarget(a.field[i]), fb = gltest::ReadTarget(b.field[i]);
      const gltest::TexelGrid sa = gltest::ReadTarget(a.spring[i]), sb = gltest::ReadTarget(b.spring[i]);
      ASSERT_EQ(fa.texels.size(), fb.texels.size());
      ASSERT_EQ(sa.texels.size(), sb.texels.size());
      int differing = 0;
      for (size_t k = 0; k < fa.texels.size(); ++k)
        differing += (fa.texels[k] != fb.texels[k]) + (sa.texels[k] != sb.texels[k]);
      ASSERT_EQ(differing, 0) << "pair " << i;
    }
    const gltest::TexelGrid flags = gltest::ReadTarget(fx::Inspect(*skipping).Steps().physics.TileFlags());
    ASSERT_FALSE(flags.texels.empty());
    int set = 0;
    for (const gltest::Texel& flag : flags.texels) set += flag[0] > 0.5f ? 1 : 0;
    const double share = static_cast<double>(set) / flags.texels.size();
    smallestShare = std::min(smallestShare, share);
    largestShare = std::max(largestShare, share);
  }
  // Something was skipped, and something stepped.
  EXPECT_LT(smallestShare, 0.5);
  EXPECT_GT(largestShare, 0.05);
  skipping->DeInitGL();
  stepping->DeInitGL();
}

// A NaN far from the body (a host's input can bring one in) is carried on by
// the step: from the spring state at its own texel, and from the physics
// field up to 3 texels along a side and 2 along a diagonal (the spread of the
// neighbours' velocity). The skip must not clear it where stepping keeps it,
// neither in the NaN's own tile nor in a neighbour that reads it across a
// side or a corner. Placed by its texel in a field tile of 8 x 8 near the top
// right, away from the body; it must get into the tile at (dx, dy) from its own.
constexpr int kFieldTile = 8;  // texels a side of the skip's field tiles

struct NaNCase {
  const char* name;
  bool spring;  // into the spring state; otherwise into the physics field
  int x, y;     // texel in the tile
  int dx, dy;   // the tile it must reach, from its own
};

TEST_F(TileMapTest, PhysicsSkipCarriesANaNOnAsTheStepDoes) {
  const NaNCase cases[] = {
      {"spring, own tile", true, 4, 4, 0, 0},
      {"field, own tile", false, 6, 6, 0, 0},
      {"field, 3 texels from the right side", false, 5, 2, 1, 0},
      {"field, 3 texels from the left side", false, 2, 4, -1, 0},
      {"field, 3 texels from the top side", false, 4, 5, 0, 1},
      {"field, 3 texels from the bottom side", false, 3, 2, 0, -1},
      {"field, 2 texels from the top-right corner", false, 6, 6, 1, 1},
      {"field, 2 texels from the bottom-left corner", false, 1, 1, -1, -1},
  };
  for (const NaNCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto skipping = Make({}, true);
    auto stepping = Make({}, false);
    for (int f = 0; f < 4; ++f) {
      Frame(*skipping, 1.6 + f / 30.0, Backdrop::Keyed);
      Frame(*stepping, 1.6 + f / 30.0, Backdrop::Keyed);
    }
    const fx::PhysicsPairs& last = fx::Inspect(*stepping).Fields().physics;
    const int width = last.field[last.current].Width(), height = last.field[last.current].Height();
    const int tileX = (width / kFieldTile - 4) * kFieldTile;
    const int tileY = (height / kFieldTile - 4) * kFieldTile;
    const float nan[4] = {std::nanf(""), std::nanf(""), std::nanf(""), std::nanf("")};
    for (Glorp* effect : {skipping.get(), stepping.get()}) {
      const fx::PhysicsPairs& p = fx::Inspect(*effect).Fields().physics;
      glBindTexture(GL_TEXTURE_2D, (c.spring ? p.spring : p.field)[p.current].Texture());
      glTexSubImage2D(GL_TEXTURE_2D, 0, tileX + c.x, tileY + c.y, 1, 1, GL_RGBA, GL_FLOAT, nan);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    Frame(*skipping, 1.6 + 4 / 30.0, Backdrop::Keyed);
    Frame(*stepping, 1.6 + 4 / 30.0, Backdrop::Keyed);
    const fx::PhysicsPairs& a = fx::Inspect(*skipping).Fields().physics;
    const fx::PhysicsPairs& b = fx::Inspect(*stepping).Fields().physics;
    int reached = 0, differing = 0;
    for (const auto target : {&fx::PhysicsPairs::field, &fx::PhysicsPairs::spring}) {
      const gltest::TexelGrid fa = gltest::ReadTarget((a.*target)[a.current]);
      const gltest::TexelGrid fb = gltest::ReadTarget((b.*target)[b.current]);
      ASSERT_EQ(fa.texels.size(), fb.texels.size());
      ASSERT_EQ(fb.texels.size(), static_cast<size_t>(width) * height);
      for (size_t k = 0; k < fa.texels.size(); ++k) {
        const int tx = static_cast<int>(k % width) - tileX;
        const int ty = static_cast<int>(k / width) - tileY;
        const int x0 = kFieldTile * c.dx, y0 = kFieldTile * c.dy;
        const bool inReached = tx >= x0 && tx < x0 + kFieldTile && ty >= y0 && ty < y0 + kFieldTile;
        for (int ch = 0; ch < 4; ++ch) {
          const float x = fa.texels[k][ch], y = fb.texels[k][ch];
          reached += inReached && std::isnan(y) ? 1 : 0;
          differing += (x == y || (std::isnan(x) && std::isnan(y))) ? 0 : 1;
        }
      }
    }
    EXPECT_GT(reached, 0);  // the step carried it into that tile
    EXPECT_EQ(differing, 0);
    skipping->DeInitGL();
    stepping->DeInitGL();
  }
}

// Reaches in whole tiles of 24 pixels at 1280 x 720: a shift of 0.02 uv is
// 25.6 pixels across (2 tiles) and 14.4 down (1); a drip of 0.14 uv hangs
// from 100.8 pixels above (5 tiles).
TEST(TileReachTest, CoversTheShiftAndTheDripInWholeTiles) {
  const fx::TileGeometry tiles = fx::TilesFor({1280, 720});
  const fx::TileReach none = fx::MainTileReach(tiles, 0.0f, 0.0f);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
  EXPECT_EQ(none.hang, 0);
  const fx::TileReach reach = fx::MainTileReach(tiles, 0.02f, 0.14f);
  EXPECT_EQ(reach.x, 2);
  EXPECT_EQ(reach.y, 1);
  EXPECT_EQ(reach.hang, 5);
  // A luma key sees any alpha at all; the alpha mask keeps its own limit.
  EXPECT_FLOAT_EQ(fx::LimitsForMask(fx::TileLimits{0.002f}, 0.0f).alpha, 0.002f);
  EXPECT_LE(fx::LimitsForMask(fx::TileLimits{0.002f}, 1.0f).alpha, 1e-4f);
  // The shaders round the option's value to the nearest label: 0.5 is the key.
  EXPECT_LE(fx::LimitsForMask(fx::TileLimits{0.002f}, 0.5f).alpha, 1e-4f);
  EXPECT_FLOAT_EQ(fx::LimitsForMask(fx::TileLimits{0.002f}, 0.49f).alpha, 0.002f);
}

// The pre-pass tiles a read off the pixel comes from, at 1920 x 1080 (tiles
// of 32 pixels, 0.02963 picture heights): the veins' shadow at Vein_Scale 11
// reads (0.00545, -0.00727) away, so its pixels lie 0.184 tiles left and
// 0.245 up of the texels they read; at Vein_Scale 1, 2.03 left and 2.7 up.
TEST(TileReachTest, APrePassReadSpansTheTilesItComesFrom) {
  const fx::TileGeometry tiles = fx::TilesFor({1920, 1080});
  const float side = 32.0f / 1080.0f;
  struct SpanCase {
    float read[2];
    float slack;
    int x0, x1, y0, y1;
  };
  const SpanCase cases[] = {
      {{0.0f, 0.0f}, 0.0f, 0, 0, 0, 0},
      {{0.0f, 0.0f}, 0.5f * side, 0, 0, 0, 0},  // no read off the pixel: its own tile
      {{0.06f / 11.0f, -0.08f / 11.0f}, 0.0f, -1, 0, 0, 1},
      {{0.06f, -0.08f}, 0.0f, -3, -2, 2, 3},
      // A tenth of a tile either way crosses into the next tile on the right
      // (-2.03 + 0.1) and stays within 2..3 up (2.7 +- 0.1).
      {{0.06f, -0.08f}, 0.1f * side, -3, -1, 2, 3},
      {{-2.0f * side, 0.0f}, 0.0f, 2, 2, 0, 0},  // exactly two tiles: that column
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "read " << c.read[0] << ", " << c.read[1] << " slack "
                                      << c.slack);
    const fx::TileSpan span = fx::PreTileSpan(tiles, c.read, c.slack);
    EXPECT_EQ(span.x0, c.x0);
    EXPECT_EQ(span.x1, c.x1);
    EXPECT_EQ(span.y0, c.y0);
    EXPECT_EQ(span.y1, c.y1);
  }
}

}  // namespace
