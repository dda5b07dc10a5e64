// How far two pictures or two float fields are apart, channel by channel:
// the mean absolute difference, a high percentile of it, and the number of
// values beyond an outlier level. Reference checks compare each against a
// limit; the percentile and the outlier count let a few pixels on a
// rasteriser's edge differ without hiding a change over a whole region.
//
// Two inputs that cannot be compared value for value (sizes differ, or
// nothing to compare) are a mismatch: never within any limits.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "tools/hostlib/Image.h"

namespace fxhost {

struct ChannelDifference {
  double mean = 0.0;        // mean |expected - actual|
  double percentile = 0.0;  // |difference| at the limits' percentile
  double largest = 0.0;
  long outliers = 0;        // values with |difference| > outlierLevel
};

struct DifferenceLimits {
  double maxMean = 0.0;
  double fraction = 0.999;   // which percentile: 0.999 is the 99.9th
  double maxPercentile = 0.0;
  double outlierLevel = 0.0;
  long maxOutliers = 0;
};

// The limits a picture is held to against its reference: per channel, in
// 8-bit levels, a mean of 0.02, the 99.9th percentile at most 1 and at most 2
// values more than 4 off. Same-renderer comparisons (the reference scenes,
// the Windows build against the Linux one) use these.
constexpr DifferenceLimits kPictureLimits{/*maxMean=*/0.02, /*fraction=*/0.999,
                                          /*maxPercentile=*/1.0, /*outlierLevel=*/4.0,
                                          /*maxOutliers=*/2};

struct Differences {
  std::array<ChannelDifference, 4> channels{};
  // Why the two could not be compared; empty when they were.
  std::string mismatch;

  const ChannelDifference& operator[](std::size_t c) const { return channels[c]; }
};

// Interleaved 4-channel values of the same, non-zero count.
Differences CompareChannels(const std::vector<float>& expected, const std::vector<float>& actual,
                            const DifferenceLimits& limits);
// The same against a double-precision expectation (a float64 reference).
Differences CompareChannels(const std::vector<double>& expected, const std::vector<float>& actual,
                            const DifferenceLimits& limits);
// Two non-empty pictures of the same size, in 0..255 units.
Differences CompareChannels(const Image& expected, const Image& actual,
                            const DifferenceLimits& limits);

// False for a mismatch.
bool WithinLimits(const Differences& d, const DifferenceLimits& limits);
// "r mean 0.012 p99.9 1 max 3 out 0 | g ...", or the mismatch.
std::string Describe(const Differences& d, const DifferenceLimits& limits);

// |expected - actual| times `gain` per channel, clamped, with alpha 255 so a
// person sees every channel's difference. Same-size pictures.
Image DifferencePicture(const Image& expected, const Image& actual, int gain);

}  // namespace fxhost
