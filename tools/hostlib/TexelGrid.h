// A float texture read back into CPU memory: RGBA per texel, rows bottom-up
// as GL stores them (row 0 is v = 0), so texel (x, y) is sampled at
// ((x + 0.5) / width, (y + 0.5) / height).
#pragma once
#include <array>
#include <cstddef>
#include <vector>

namespace fxhost {

using Texel = std::array<float, 4>;
static_assert(sizeof(Texel) == 4 * sizeof(float), "read back as packed RGBA floats");

struct TexelGrid {
  int width = 0;
  int height = 0;
  std::vector<Texel> texels;

  const Texel& At(int x, int y) const {
    return texels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

}  // namespace fxhost
