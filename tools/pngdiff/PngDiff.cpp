// pngdiff: compares two pictures of the same size channel by channel.
//   pngdiff EXPECTED.png ACTUAL.png [--max-mean N] [--diff OUT.png]
// Prints the mean absolute difference of R, G, B and A (0..255 units) and the
// largest single difference. Exits 1 when the sizes differ or any channel's
// mean exceeds N (default 0.25), and then writes the difference picture
// (|expected - actual| x 16, opaque) to --diff when given; 2 on bad input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/hostlib/Difference.h"
#include "tools/hostlib/Png.h"

namespace {

int Usage() {
  std::fputs("usage: pngdiff EXPECTED.png ACTUAL.png [--max-mean N] [--diff OUT.png]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string expectedPath = argv[1], actualPath = argv[2];
  double maxMean = 0.25;
  std::string diffPath;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    if (option == "--max-mean") {
      char* end = nullptr;
      maxMean = std::strtod(argv[++i], &end);
      if (*end != '\0' || maxMean < 0.0) return Usage();
    } else if (option == "--diff") {
      diffPath = argv[++i];
    } else {
      return Usage();
    }
  }

  fxhost::Image expected, actual;
  std::string error;
  if (!fxhost::ReadPng(expectedPath, &expected, &error) ||
      !fxhost::ReadPng(actualPath, &actual, &error)) {
    std::fprintf(stderr, "pngdiff: %s\n", error.c_str());
    return 2;
  }
  if (expected.width != actual.width || expected.height != actual.height) {
    std::printf("%s: size %dx%d, expected %dx%d\n", actualPath.c_str(), actual.width,
                actual.height, expected.width, expected.height);
    return 1;
  }

  double sums[4] = {0.0, 0.0, 0.0, 0.0};
  int largest = 0;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    const int d = std::abs(int(expected.pixels[i]) - int(actual.pixels[i]));
    sums[i % 4] += d;
    largest = std::max(largest, d);
  }
  const double pixels = static_cast<double>(expected.width) * expected.height;
  bool within = true;
  for (double& s : sums) {
    s /= pixels;
    within = within && s <= maxMean;
  }
  std::printf("%s: mean |diff| r %.3f g %.3f b %.3f a %.3f, max %d (limit %.3f) %s\n",
              actualPath.c_str(), sums[0], sums[1], sums[2], sums[3], largest, maxMean,
              within ? "ok" : "TOO DIFFERENT");
  if (!within && !diffPath.empty()) {
    // Differences of one or two levels are what matters here; scaled up so
    // that a person can see them.
    if (fxhost::WritePng(diffPath, fxhost::DifferencePicture(expected, actual, 16), &error))
      std::printf("difference picture: %s\n", diffPath.c_str());
    else
      std::fprintf(stderr, "pngdiff: %s\n", error.c_str());
  }
  return within ? 0 : 1;
}
