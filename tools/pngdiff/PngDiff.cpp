// pngdiff: compares two pictures channel by channel, held to the limits the
// reference pictures are (fxhost::kPictureLimits: per channel a mean of 0.02
// levels, the 99.9th percentile at most 1 level, at most 2 values more than 4
// levels off).
//   pngdiff EXPECTED.png ACTUAL.png [--diff OUT.png]
// Prints each channel's mean absolute difference, 99.9th percentile, largest
// difference and count beyond 4 levels (0..255 units). Exits 1 when the sizes
// differ, a picture is empty or any channel exceeds a limit, and then writes
// the difference picture (|expected - actual| x 16, opaque) to --diff when
// given; 2 on bad input.
#include <cstdio>
#include <string>

#include "tools/hostlib/Difference.h"
#include "tools/hostlib/Png.h"

namespace {

int Usage() {
  std::fputs("usage: pngdiff EXPECTED.png ACTUAL.png [--diff OUT.png]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string expectedPath = argv[1], actualPath = argv[2];
  std::string diffPath;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc || option != "--diff") return Usage();
    diffPath = argv[++i];
  }

  fxhost::Image expected, actual;
  std::string error;
  if (!fxhost::ReadPng(expectedPath, &expected, &error) ||
      !fxhost::ReadPng(actualPath, &actual, &error)) {
    std::fprintf(stderr, "pngdiff: %s\n", error.c_str());
    return 2;
  }
  const fxhost::DifferenceLimits& limits = fxhost::kPictureLimits;
  const fxhost::Differences d = fxhost::CompareChannels(expected, actual, limits);
  const bool within = fxhost::WithinLimits(d, limits);
  std::printf("%s: %s %s\n", actualPath.c_str(), fxhost::Describe(d, limits).c_str(),
              within ? "ok" : "TOO DIFFERENT");
  if (!within && d.mismatch.empty() && !diffPath.empty()) {
    // Differences of one or two levels are what matters here; scaled up so
    // that a person can see them.
    if (fxhost::WritePng(diffPath, fxhost::DifferencePicture(expected, actual, 16), &error))
      std::printf("difference picture: %s\n", diffPath.c_str());
    else
      std::fprintf(stderr, "pngdiff: %s\n", error.c_str());
  }
  return within ? 0 : 1;
}
