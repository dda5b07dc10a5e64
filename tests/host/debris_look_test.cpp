// Debris as a host sees it: Qiv Glorp with each of the ten materials at full
// amount renders 120 frames of the built-in performer (the whole 6-second
// script: swing, side step, pause, step back) through plugMain alone. Every
// frame must leave no GL error and the host's GL state as it was (a host
// whose state is nowhere at its defaults), draw only inside the host's
// viewport, and give valid premultiplied colour; pieces must show up away from the body, where
// the gel itself never reaches. A few frames of each run are written to
// QIV_TEST_OUTPUT_DIR/debris_look so a person can look at them.
//
// The analysis fields are 480 texels wide whatever the output size, and
// their height follows the viewport's shape: a wide 4:1 frame keeps them
// short, which is most of what a frame costs on llvmpipe.
#include <gtest/gtest.h>

#include <algorithm>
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
// else the gel is transparent black. Top row first.
std::vector<bool> NearTheBody(double t, int reach) {
  std::vector<bool> body(static_cast<size_t>(kW) * kH, false);
  for (double back = 0.0; back <= 0.3; back += 0.05) {
    const Image frame = fxhost::RenderTestPerformer(t - back, kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (frame.At(x, y)[3] > 0) body[static_cast<size_t>(y) * kW + x] = true;
  }
  std::vector<bool> near(body.size(), false);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!body[static_cast<size_t>(y) * kW + x]) continue;
      for (int yy = std::max(0, y - reach); yy <= std::min(kH - 1, y + reach); ++yy)
        for (int xx = std::max(0, x - reach); xx <= std::min(kW - 1, x + reach); ++xx)
          near[static_cast<size_t>(yy) * kW + xx] = true;
    }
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
    Image out(kW, kH);
    out.pixels = host.ReadOutput();
    fxhost::FlipRows(out);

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

}  // namespace
