#version 410 core
// The stabiliser's tiles (r of stageTiles) grown by the reach of the passes
// that read its result: g the tiles within `fieldReach` tiles of one it
// draws (the mask downsample), b within `alphaReach` (the tile alpha).
// stageTiles holds `split` x `split` parts a tile; a tile is drawn when any
// of its parts is.
out vec4 fragColor;

uniform sampler2D stageTiles;
uniform int split;
uniform ivec2 fieldReach;
uniform ivec2 alphaReach;

bool Drawn(ivec2 tile)
{
  float seen = 0.0;
  for (int y = 0; y < split; ++y)
    for (int x = 0; x < split; ++x)
      seen = max(seen, texelFetch(stageTiles, tile * split + ivec2(x, y), 0).r);
  return seen > 0.5;
}

void main()
{
  ivec2 tile = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(stageTiles, 0) / split - 1;
  ivec2 reach = max(fieldReach, alphaReach);
  bool field = false, alpha = false;
  for (int y = -reach.y; y <= reach.y; ++y) {
    for (int x = -reach.x; x <= reach.x; ++x) {
      ivec2 t = tile + ivec2(x, y);
      if (any(lessThan(t, ivec2(0))) || any(greaterThan(t, last))) continue;
      if (!Drawn(t)) continue;
      field = field || (abs(x) <= fieldReach.x && abs(y) <= fieldReach.y);
      alpha = alpha || (abs(x) <= alphaReach.x && abs(y) <= alphaReach.y);
    }
  }
  fragColor = vec4(Drawn(tile) ? 1.0 : 0.0, field ? 1.0 : 0.0, alpha ? 1.0 : 0.0, 1.0);
}
