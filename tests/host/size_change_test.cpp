// A host that changes its output size in the middle of a show (a preview
// going full size and back) gets at each size the pictures a fresh instance
// of that size gives: nothing the effect drew for the old size (its static
// layer, its targets) stays in the picture.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/Difference.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/InputTexture.h"

namespace {

using fxhost::HostInstance;

// A keyed performer: an opaque ellipse with a soft edge and a ragged
// silhouette (so the gel's creep has an outline to run along), coloured by
// position, premultiplied, on transparent black.
std::vector<uint8_t> Performer(unsigned width, unsigned height) {
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      const float u = (x + 0.5f) / width - 0.5f, v = (y + 0.5f) / height - 0.5f;
      const float r = std::sqrt(u * u * 3.0f + v * v) + 0.03f * std::sin(40.0f * u);
      const float a = std::fmin(1.0f, std::fmax(0.0f, (0.38f - r) * 30.0f));
      uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
      p[0] = static_cast<uint8_t>(std::lround(a * (60.0f + 180.0f * x / width)));
      p[1] = static_cast<uint8_t>(std::lround(a * (40.0f + 200.0f * y / height)));
      p[2] = static_cast<uint8_t>(std::lround(a * 140.0f));
      p[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
    }
  return pixels;
}

struct Size {
  unsigned width, height;
};

class SizeChangeTest : public hosttest::GlorpSuite {
 protected:
  void SetUp() override {
    GlorpSuite::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<uint8_t> pixels = Performer(kInputW, kInputH);
    std::string error;
    ASSERT_TRUE(input.Upload(pixels.data(), kInputW, kInputH, 0, 0, &error)) << error;
  }
  void TearDown() override { input.Release(); }

  // Coverage below 1 lets the coverage noise decide where veins are; the
  // creep follows the outline at every setting.
  static void Configure(HostInstance& host) {
    ASSERT_TRUE(host.SetParameter("Coverage", 0.55f));
  }

  // Frames `first` .. `first + count - 1` of the show, 1/30 s apart; the
  // output of the last.
  fxhost::Image Frames(HostInstance& host, int first, int count) {
    for (int k = first; k < first + count; ++k) {
      EXPECT_TRUE(host.SetTime(1.0 + k / 30.0));
      EXPECT_TRUE(host.ProcessFrame(&input));
    }
    std::string error;
    // Rows as GL reads them (bottom up): both sides of a comparison alike.
    fxhost::Image out(static_cast<int>(host.Viewport().width),
                      static_cast<int>(host.Viewport().height));
    std::vector<uint8_t> read = host.ReadOutput(&error);
    EXPECT_EQ(read.size(), out.pixels.size()) << error;
    if (read.size() == out.pixels.size()) out.pixels = std::move(read);
    return out;
  }

  static constexpr unsigned kInputW = 640, kInputH = 360;
  static constexpr int kFramesPerSize = 3;
  fxhost::InputTexture input;
};

TEST_F(SizeChangeTest, EachSizeGivesTheFreshInstancesPicture) {
  // The preview goes full size, then to a square LED wall, then back.
  const Size sizes[] = {{1280, 720}, {1920, 1080}, {1080, 1080}, {1280, 720}};
  HostInstance changing(plugin);
  std::string error;
  ASSERT_TRUE(changing.Instantiate(sizes[0].width, sizes[0].height, &error)) << error;
  Configure(changing);
  int first = 0;
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " from frame " +
                 std::to_string(first));
    if (first > 0) {
      ASSERT_TRUE(changing.Resize(size.width, size.height));
    }
    const fxhost::Image changed = Frames(changing, first, kFramesPerSize);

    HostInstance fresh(plugin);
    ASSERT_TRUE(fresh.Instantiate(size.width, size.height, &error)) << error;
    Configure(fresh);
    const fxhost::Image expected = Frames(fresh, first, kFramesPerSize);
    EXPECT_TRUE(fresh.Deinstantiate());

    const fxhost::Differences d =
        fxhost::CompareChannels(expected, changed, fxhost::kPictureLimits);
    EXPECT_TRUE(fxhost::WithinLimits(d, fxhost::kPictureLimits))
        << fxhost::Describe(d, fxhost::kPictureLimits);
    first += kFramesPerSize;
  }
  EXPECT_TRUE(changing.Deinstantiate());
}

}  // namespace
