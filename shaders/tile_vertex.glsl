#version 410 core
// The vertex stage of the effect's own programs. Mode 0 draws the whole quad.
// A tiled draw has one instance per tile of fxTiles and covers the tiles whose
// flag in channel fxTileChannel is set (mode 1) or clear (mode 2): the
// instance of the first such tile of a run along a row covers the whole run,
// every other instance collapses to a point, which makes no fragments. (A
// software rasteriser sets up every triangle on one thread: a run is two
// triangles however long it is.)
// With fxTileEnd above 0 the last column and row reach that uv: the tiles of a
// target laid out like the host's input, which can hold more than the picture.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform vec2 maxUV;
uniform int fxTileMode;
uniform sampler2D fxTiles;
uniform int fxTileChannel;
uniform vec2 fxTileUV;  // one tile in uv
uniform vec2 fxTileEnd;
out vec2 i_uv;
out vec2 uv;            // the target's own uv, for the framework's passes

bool Covered(ivec2 tile)
{
  return (texelFetch(fxTiles, tile, 0)[fxTileChannel] > 0.5) == (fxTileMode == 1);
}

void main()
{
  if (fxTileMode == 0) {
    gl_Position = vPosition;
    i_uv = vUV * maxUV;
    uv = vUV;
    return;
  }
  ivec2 grid = textureSize(fxTiles, 0);
  ivec2 tile = ivec2(gl_InstanceID % grid.x, gl_InstanceID / grid.x);
  bool first = Covered(tile) && (tile.x == 0 || !Covered(tile - ivec2(1, 0)));
  int run = 1;
  if (first)
    while (tile.x + run < grid.x && Covered(tile + ivec2(run, 0))) ++run;
  ivec2 last = tile + ivec2(run - 1, 0);
  vec2 p = (vec2(tile) + vUV * vec2(float(run), 1.0)) * fxTileUV;
  if (fxTileEnd.x > 0.0)
    p = mix(p, fxTileEnd, vec2(greaterThan(vUV, vec2(0.5))) * vec2(equal(last, grid - 1)));
  if (!first) p = vec2(-4.0);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
  i_uv = p * maxUV;
  uv = p;
}
