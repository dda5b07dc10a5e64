/*
 * Measures how far two sets of 4-channel values lie apart and judges the result against limits.
 * The CompareChannels overloads all end up in one template, which fills per-channel statistics or,
 * when the inputs do not match, only a mismatch text. WithinLimits and Describe read that result
 * and test the mismatch first, because the statistics are then still zero and would look like a
 * perfect match. DifferencePicture works apart from them, straight on the pixels.
 */
#include "tools/hostlib/Difference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fxhost {

namespace {

// Differences are taken in double, so a double expectation is not rounded to float before the
// subtraction.
template <typename Expected>
Differences CompareInterleaved(const std::vector<Expected>& expected,
                               const std::vector<float>& actual, const DifferenceLimits& limits) {
  Differences out;
  if (expected.size() != actual.size()) {
    out.mismatch = std::to_string(actual.size()) + " values, expected " +
                   std::to_string(expected.size());
    return out;
  }
  // Past this check n is at least 1, which the division by n and the n - 1 below rely on.
  if (expected.empty() || expected.size() % 4 != 0) {
    out.mismatch = std::to_string(expected.size()) + " values: not a whole number of pixels";
    return out;
  }
  const size_t n = expected.size() / 4;
  std::vector<double> d(n);
  for (size_t c = 0; c < 4; ++c) {
    ChannelDifference& r = out.channels[c];
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double e = expected[i * 4 + c], a = actual[i * 4 + c];
      // A NaN on either side (but not both) counts as the largest difference.
      double v = std::fabs(e - a);
      if (std::isnan(e) && std::isnan(a)) v = 0.0;
      else if (std::isnan(v)) v = HUGE_VAL;
      d[i] = v;
      sum += v;
      r.largest = std::max(r.largest, v);
      if (v > limits.outlierLevel) ++r.outliers;
    }
    r.mean = sum / static_cast<double>(n);
    // Rank of the percentile, counted from 0. With fraction 0.999, 2500 pixels give ceil(2497.5) -
    // 1 = 2497, so two values rank above it; 100 pixels give ceil(99.9) - 1 = 99, the largest
    // value itself.
    const size_t k = std::min(n - 1, static_cast<size_t>(std::ceil(limits.fraction * n)) - 1);
    // Puts only rank k in its sorted place and shuffles the rest of d, which the next channel
    // overwrites anyway. A NaN in d would break the ordering this needs, hence the replacement
    // above.
    std::nth_element(d.begin(), d.begin() + static_cast<long>(k), d.end());
    r.percentile = d[k];
  }
  return out;
}

}  // namespace

Differences CompareChannels(const std::vector<float>& expected, const std::vector<float>& actual,
                            const DifferenceLimits& limits) {
  return CompareInterleaved(expected, actual, limits);
}

Differences CompareChannels(const std::vector<double>& expected, const std::vector<float>& actual,
                            const DifferenceLimits& limits) {
  return CompareInterleaved(expected, actual, limits);
}

Differences CompareChannels(const Image& expected, const Image& actual,
                            const DifferenceLimits& limits) {
  const auto size = [](const Image& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height);
  };
  if (expected.width != actual.width || expected.height != actual.height) {
    Differences out;
    out.mismatch = "size " + size(actual) + ", expected " + size(expected);
    return out;
  }
  if (expected.Empty() || expected.pixels.size() != expected.ByteSize() ||
      actual.pixels.size() != actual.ByteSize()) {
    Differences out;
    out.mismatch = "no pixels to compare (" + size(expected) + ")";
    return out;
  }
  // Bytes convert to float exactly, so the limits apply in whole 8-bit levels.
  return CompareChannels(std::vector<float>(expected.pixels.begin(), expected.pixels.end()),
                         std::vector<float>(actual.pixels.begin(), actual.pixels.end()), limits);
}

bool WithinLimits(const Differences& d, const DifferenceLimits& limits) {
  if (!d.mismatch.empty()) return false;
  // Each channel has to pass alone. Written as a negated "<=", the test also fails on a NaN.
  for (const ChannelDifference& c : d.channels)
    if (!(c.mean <= limits.maxMean && c.percentile <= limits.maxPercentile &&
          c.outliers <= limits.maxOutliers))
      return false;
  return true;
}

std::string Describe(const Differences& d, const DifferenceLimits& limits) {
  if (!d.mismatch.empty()) return "cannot compare: " + d.mismatch;
  std::string text;
  const char names[] = "rgba";
  for (size_t c = 0; c < 4; ++c) {
    char line[160];
    std::snprintf(line, sizeof line, "%s%c mean %.4g p%g %.4g max %.4g out %ld", c ? " | " : "",
                  names[c], d[c].mean, limits.fraction * 100.0, d[c].percentile, d[c].largest,
                  d[c].outliers);
    text += line;
  }
  char tail[160];
  std::snprintf(tail, sizeof tail, "  (limits: mean %.4g, p%g %.4g, %ld beyond %.4g)",
                limits.maxMean, limits.fraction * 100.0, limits.maxPercentile, limits.maxOutliers,
                limits.outlierLevel);
  return text + tail;
}

Image DifferencePicture(const Image& expected, const Image& actual, int gain) {
  Image diff(expected.width, expected.height);
  if (expected.width != actual.width || expected.height != actual.height) return diff;
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    const int d = std::abs(int(expected.pixels[i]) - int(actual.pixels[i]));
    // With gain 50 a difference of 3 shows as 150, and one of 10 would be 500 and is clamped to
    // 255.
    diff.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(std::min(255, d * gain));
  }
  return diff;
}

}  // namespace fxhost
