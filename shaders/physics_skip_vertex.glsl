#version 410 core
// The tiles of the analysis field that the physics step leaves at zero: one
// instance per tile of `tiles`, drawn at the near plane when neither the tile
// nor any tile around it is flagged (the step reads less than a tile away
// from the texel it writes); flagged ones collapse to a point, which makes no
// fragments.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform sampler2D tiles;
uniform vec2 tileUV;  // one tile in uv

void main()
{
  ivec2 size = textureSize(tiles, 0);
  ivec2 tile = ivec2(gl_InstanceID % size.x, gl_InstanceID / size.x);
  float flagged = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x)
      flagged = max(flagged, texelFetch(tiles, clamp(tile + ivec2(x, y), ivec2(0), size - 1), 0).r);
  vec2 p = flagged > 0.5 ? vec2(-4.0) : (vec2(tile) + vUV) * tileUV;
  gl_Position = vec4(p * 2.0 - 1.0, -1.0, 1.0);
}
