#version 410 core
// The vertex stage of the effect's own programs. Mode 0 draws the whole quad.
// A tiled draw has one instance per tile of fxTiles: an instance covers its
// tile when the tile's flag in channel fxTileChannel is set (mode 1) or clear
// (mode 2), and otherwise collapses to a point, which makes no fragments.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform vec2 maxUV;
uniform int fxTileMode;
uniform sampler2D fxTiles;
uniform int fxTileChannel;
uniform vec2 fxTileUV;  // one tile in uv
out vec2 i_uv;

void main()
{
  if (fxTileMode == 0) {
    gl_Position = vPosition;
    i_uv = vUV * maxUV;
    return;
  }
  int across = textureSize(fxTiles, 0).x;
  ivec2 tile = ivec2(gl_InstanceID % across, gl_InstanceID / across);
  bool set = texelFetch(fxTiles, tile, 0)[fxTileChannel] > 0.5;
  vec2 uv = (vec2(tile) + vUV) * fxTileUV;
  if (set != (fxTileMode == 1)) uv = vec2(-4.0);
  gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
  i_uv = uv * maxUV;
}
