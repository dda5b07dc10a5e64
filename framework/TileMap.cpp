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

TileSpan PreTileSpan(const TileGeometry& tiles, const float read[2], float slack) {
  // A tile is side / height picture heights square. The pixels that read a
  // tile's pixels from `read` away lie `read` back from them, in the tiles
  // that -read / side, give or take the slack, covers.
  const double side = static_cast<double>(tiles.uv[1]);
  const double s = std::max(0.0, static_cast<double>(slack)) / side;
  TileSpan span;
  if (read[0] == 0.0f && read[1] == 0.0f) return span;
  const double back[2] = {-static_cast<double>(read[0]) / side,
                          -static_cast<double>(read[1]) / side};
  span.x0 = static_cast<int>(std::floor(back[0] - s));
  span.x1 = static_cast<int>(std::ceil(back[0] + s));
  span.y0 = static_cast<int>(std::floor(back[1] - s));
  span.y1 = static_cast<int>(std::ceil(back[1] + s));
  return span;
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
