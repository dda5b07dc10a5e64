// The tile map: a coarse grid over the picture that says, per tile, whether
// the main pass and the pre-pass can draw anything there. The effect states
// when a pixel of each pass is empty (all its reads below some limits); a tile
// is drawn when a read from any of its pixels can reach a value at or past a
// limit, and the rest get the pass's empty value without running the pass.
// The sizes and reaches are plain arithmetic, kept here so tests can check
// them without GL.
#pragma once
#include "framework/Size.h"

namespace fx {

// Tiles are squares of the main pass's pixels, about 60 across, their side a
// multiple of 8 pixels: a software rasteriser shades pixels in blocks of 4 x 4,
// and a block cut by a tile's edge is shaded once for each tile it touches.
// (A pre-pass at half the size still gets whole blocks; one the pixel budget
// makes smaller may cut some, which costs time, never a pixel.)
constexpr int kTilesAcross = 60;
constexpr int kTileAlign = 8;

// A pass's pixel is live when its read of the input's alpha, the mask field's
// small blur (g) or large blur (b) is at or above the limit, or when the large
// blur is at or above `faintBlur` where the alpha is above 0 at all (a pass
// that draws the faintest input there); a limit above 1 never holds. `hang` is
// the mask (r) level a drip hangs from.
struct TileLimits {
  float alpha = 2.0f;
  float smallBlur = 2.0f;
  float largeBlur = 2.0f;
  float hang = 2.0f;
  float faintBlur = 2.0f;
};

struct TileRules {
  TileLimits main;  // the main pass: empty pixels are transparent black
  TileLimits pre;   // the pre-pass
  float preEmpty[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float hangReach = 0.0f;  // uv above a pixel that a drip can hang from
};

// The tiles over a main pass of `pixels`: the side of one in pixels, its size
// in uv, and how many across and down, the last row and column partly outside
// the picture.
struct TileGeometry {
  int side = kTileAlign;
  float uv[2] = {1.0f, 1.0f};
  Size grid;
};
TileGeometry TilesFor(Size pixels);

// How far, in tiles, the main pass's reads can lie from the tile being
// drawn: `shift` uv either way (the inertial displacement of every read),
// and `hangReach` uv above.
struct TileReach {
  int x = 0;
  int y = 0;
  int hang = 0;
};
TileReach MainTileReach(const TileGeometry& tiles, float shift, float hangReach);

// Tiles either way whose pixels a read can touch when it reaches up to
// `margin` texels past the tile it is made from, for tiles `tileTexels`
// texels long (at least 1 when the read reaches past the tile at all).
int TilesWithin(float margin, float tileTexels);

// The limits a pass applies to the input's alpha for a mask source: the
// alpha itself, or with "Luma Key" any alpha a key can see at all.
TileLimits LimitsForMask(TileLimits limits, float maskMode);

}  // namespace fx
