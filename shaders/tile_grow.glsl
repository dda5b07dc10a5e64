#version 410 core
// The stabiliser's tiles (r of stageTiles) grown by the reach of the passes
// that read its result: g the tiles within `fieldReach` tiles of one it
// draws (the mask downsample), b within `alphaReach` (the tile alpha).
out vec4 fragColor;

uniform sampler2D stageTiles;
uniform ivec2 fieldReach;
uniform ivec2 alphaReach;

void main()
{
  ivec2 tile = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(stageTiles, 0) - 1;
  ivec2 reach = max(fieldReach, alphaReach);
  bool field = false, alpha = false;
  for (int y = -reach.y; y <= reach.y; ++y) {
    for (int x = -reach.x; x <= reach.x; ++x) {
      ivec2 t = tile + ivec2(x, y);
      if (any(lessThan(t, ivec2(0))) || any(greaterThan(t, last))) continue;
      if (texelFetch(stageTiles, t, 0).r < 0.5) continue;
      field = field || (abs(x) <= fieldReach.x && abs(y) <= fieldReach.y);
      alpha = alpha || (abs(x) <= alphaReach.x && abs(y) <= alphaReach.y);
    }
  }
  float own = texelFetch(stageTiles, tile, 0).r;
  fragColor = vec4(own, field ? 1.0 : 0.0, alpha ? 1.0 : 0.0, 1.0);
}
