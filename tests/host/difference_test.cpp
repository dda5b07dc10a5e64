// How far two pictures are apart, against the limits the reference pictures
// and the Windows check are held to: what each measure sees, and that two
// pictures that cannot be compared (sizes differ, no pixels) are never
// "equal", whatever the limits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tools/hostlib/Difference.h"
#include "tools/hostlib/Image.h"

namespace {

using fxhost::Image;

// Opaque mid grey.
Image Grey(int w, int h) {
  Image image(w, h);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = i % 4 == 3 ? 255 : 100;
  return image;
}

// Opaque black with a white vertical bar over columns [x0, x0 + 8).
Image Bar(int w, int h, int x0) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.At(x, y);
      const uint8_t level = x >= x0 && x < x0 + 8 ? 255 : 0;
      p[0] = p[1] = p[2] = level;
      p[3] = 255;
    }
  return image;
}

// `count` pixels along the diagonal with red raised by `by`.
Image RedRaised(Image image, int count, int by) {
  for (int i = 0; i < count; ++i) image.At(i, i)[0] = static_cast<uint8_t>(image.At(i, i)[0] + by);
  return image;
}

struct Expected {
  double mean, percentile, largest;
  long outliers;
};
constexpr Expected kSame{0, 0, 0, 0};

struct DifferenceCase {
  const char* name;
  Image expected, actual;
  bool comparable;
  std::array<Expected, 4> channels;  // when comparable
  bool withinPictureLimits;
};

// 64 x 64 = 4096 values per channel; the 99.9th percentile is the 4092nd
// smallest, so it ignores the 4 largest.
TEST(Difference, PicturesAgainstThePictureLimits) {
  const DifferenceCase cases[] = {
      {"identical", Grey(64, 64), Grey(64, 64), true, {kSame, kSame, kSame, kSame}, true},
      // One pixel 10 levels off: mean 10 / 4096, within the limits.
      {"one outlier", Grey(64, 64), RedRaised(Grey(64, 64), 1, 10), true,
       {Expected{10.0 / 4096, 0, 10, 1}, kSame, kSame, kSame}, true},
      // Three: only the outlier count (at most 2) notices.
      {"three outliers", Grey(64, 64), RedRaised(Grey(64, 64), 3, 10), true,
       {Expected{30.0 / 4096, 0, 10, 3}, kSame, kSame, kSame}, false},
      // One column further right: columns 20 and 28 differ by 255 in colour
      // on all 64 rows, alpha stays.
      {"shifted one pixel", Bar(64, 64, 20), Bar(64, 64, 21), true,
       {Expected{128.0 * 255 / 4096, 255, 255, 128}, Expected{128.0 * 255 / 4096, 255, 255, 128},
        Expected{128.0 * 255 / 4096, 255, 255, 128}, kSame},
       false},
      {"size mismatch", Grey(64, 64), Grey(64, 63), false, {}, false},
      {"same count, other shape", Grey(64, 32), Grey(32, 64), false, {}, false},
      {"empty pictures", Image(), Image(), false, {}, false},
      {"empty against a picture", Image(), Grey(4, 4), false, {}, false},
  };
  // Limits nothing comparable can exceed.
  constexpr double kHuge = std::numeric_limits<double>::max();
  constexpr fxhost::DifferenceLimits kAnything{kHuge, 0.999, kHuge, 0.0,
                                               std::numeric_limits<long>::max()};
  for (const DifferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fxhost::Differences d = fxhost::CompareChannels(c.expected, c.actual, fxhost::kPictureLimits);
    EXPECT_EQ(fxhost::WithinLimits(d, fxhost::kPictureLimits), c.withinPictureLimits)
        << fxhost::Describe(d, fxhost::kPictureLimits);
    EXPECT_EQ(fxhost::WithinLimits(d, kAnything), c.comparable);
    EXPECT_EQ(d.mismatch.empty(), c.comparable) << d.mismatch;
    if (!c.comparable) {
      EXPECT_EQ(fxhost::Describe(d, fxhost::kPictureLimits).rfind("cannot compare: ", 0), 0u);
      continue;
    }
    for (size_t ch = 0; ch < 4; ++ch) {
      SCOPED_TRACE("channel " + std::to_string(ch));
      EXPECT_NEAR(d[ch].mean, c.channels[ch].mean, 1e-12);
      EXPECT_EQ(d[ch].percentile, c.channels[ch].percentile);
      EXPECT_EQ(d[ch].largest, c.channels[ch].largest);
      EXPECT_EQ(d[ch].outliers, c.channels[ch].outliers);
    }
  }
}

TEST(Difference, SizeMismatchNamesBothSizes) {
  const fxhost::Differences d =
      fxhost::CompareChannels(Grey(64, 64), Grey(64, 63), fxhost::kPictureLimits);
  EXPECT_EQ(d.mismatch, "size 64x63, expected 64x64");
}

// Float fields: same rules, by value count.
TEST(Difference, FieldsOfOtherCountsOrNoneAreNeverEqual) {
  const struct {
    const char* name;
    size_t expected, actual;
  } cases[] = {
      {"fewer values", 8, 4}, {"more values", 4, 8}, {"no values", 0, 0},
      {"not whole pixels", 6, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> expected(c.expected, 0.5f), actual(c.actual, 0.5f);
    const fxhost::DifferenceLimits limits{1.0, 0.999, 1.0, 1.0, 100};
    const fxhost::Differences d = fxhost::CompareChannels(expected, actual, limits);
    EXPECT_FALSE(d.mismatch.empty());
    EXPECT_FALSE(fxhost::WithinLimits(d, limits));
  }
  // And equal counts of equal values are equal; NaN against a number is the
  // largest difference there is, NaN against NaN none.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> a{0.25f, nan, nan, 1.0f}, b{0.25f, nan, 0.0f, 1.0f};
  const fxhost::DifferenceLimits limits{1.0, 0.999, 1.0, 1.0, 0};
  EXPECT_TRUE(fxhost::WithinLimits(fxhost::CompareChannels(a, a, limits), limits));
  const fxhost::Differences d = fxhost::CompareChannels(a, b, limits);
  EXPECT_EQ(d[1].largest, 0.0);
  EXPECT_TRUE(std::isinf(d[2].largest));
  EXPECT_FALSE(fxhost::WithinLimits(d, limits));
}

}  // namespace
