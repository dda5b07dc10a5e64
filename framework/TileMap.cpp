#include "framework/TileMap.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

int Covering(float uv, float tileUV) {
  if (uv <= 0.0f) return 0;
  return static_cast<int>(std::ceil(uv / tileUV));
}

}  // namespace

TileGeometry TilesFor(Size pixels) {
  const int width = std::max(pixels.width, 1), height = std::max(pixels.height, 1);
  TileGeometry t;
  const double across = static_cast<double>(width) / (kTilesAcross * kTileAlign);
  t.side = kTileAlign * std::max(1, static_cast<int>(std::lround(across)));
  t.uv[0] = static_cast<float>(t.side) / static_cast<float>(width);
  t.uv[1] = static_cast<float>(t.side) / static_cast<float>(height);
  t.grid = Size{(width + t.side - 1) / t.side, (height + t.side - 1) / t.side};
  return t;
}

TileReach MainTileReach(const TileGeometry& tiles, float shift, float hangReach) {
  TileReach reach;
  reach.x = Covering(shift, tiles.uv[0]);
  reach.y = Covering(shift, tiles.uv[1]);
  reach.hang = Covering(hangReach, tiles.uv[1]);
  return reach;
}

int TilesWithin(float margin, float tileTexels) {
  if (margin <= 0.0f) return 0;
  // A tile k tiles away starts (k - 1) tiles past the edge of this one.
  if (!(tileTexels > 0.0f)) return 1 << 16;
  return static_cast<int>(std::floor(margin / tileTexels)) + 1;
}

TileLimits LimitsForMask(TileLimits limits, float maskMode) {
  // A luma key is 0 wherever the read alpha is below 1e-4. The shaders take
  // the option's value to the nearest label, so 0.5 is already the key.
  if (maskMode >= 0.5f) limits.alpha = std::min(limits.alpha, 1e-4f);
  return limits;
}

}  // namespace fx
