#include "framework/TileMap.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

int TilesFor(float uv, int fieldTexels) {
  if (uv <= 0.0f) return 0;
  const float tile = static_cast<float>(kTileFieldTexels) / static_cast<float>(fieldTexels);
  return static_cast<int>(std::ceil(uv / tile));
}

}  // namespace

Size TileGrid(Size field) {
  return Size{(std::max(field.width, 1) + kTileFieldTexels - 1) / kTileFieldTexels,
              (std::max(field.height, 1) + kTileFieldTexels - 1) / kTileFieldTexels};
}

TileReach MainTileReach(Size field, float shift, float hangReach) {
  TileReach reach;
  reach.x = TilesFor(shift, std::max(field.width, 1));
  reach.y = TilesFor(shift, std::max(field.height, 1));
  reach.hang = TilesFor(hangReach, std::max(field.height, 1));
  return reach;
}

TileLimits LimitsForMask(TileLimits limits, float maskMode) {
  // A luma key is 0 wherever the read alpha is below 1e-4.
  if (maskMode > 0.5f) limits.alpha = std::min(limits.alpha, 1e-4f);
  return limits;
}

}  // namespace fx
