#version 410 core
// The vertex stage of the effect's own programs. Mode 0 draws the whole quad.
// A tiled draw has one instance per tile of fxTiles: an instance covers its
// tile when the tile's flag in channel fxTileChannel is set (mode 1) or clear
// (mode 2), and otherwise collapses to a point, which makes no fragments.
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
  bool set = texelFetch(fxTiles, tile, 0)[fxTileChannel] > 0.5;
  vec2 p = (vec2(tile) + vUV) * fxTileUV;
  if (fxTileEnd.x > 0.0)
    p = mix(p, fxTileEnd, vec2(greaterThan(vUV, vec2(0.5))) * vec2(equal(tile, grid - 1)));
  if (set != (fxTileMode == 1)) p = vec2(-4.0);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
  i_uv = p * maxUV;
  uv = p;
}
