#version 410 core
// Per tile of the analysis field: 1 where the physics step must run, that is
// where the tile or any tile up to `reach` tiles around it is flagged (as far
// as the step reads from the texel it writes). The target is cleared to 0
// first: the tiles where the step writes zero anyway are discarded, so a
// query of the samples passed tells whether the step runs anywhere.
out vec4 fragColor;

uniform sampler2D tiles;  // per tile: r set where the step reads anything but zero
uniform int reach;

void main()
{
  ivec2 size = textureSize(tiles, 0);
  ivec2 tile = ivec2(gl_FragCoord.xy);
  float flagged = 0.0;
  for (int y = -reach; y <= reach; ++y)
    for (int x = -reach; x <= reach; ++x)
      flagged = max(flagged, texelFetch(tiles, clamp(tile + ivec2(x, y), ivec2(0), size - 1), 0).r);
  if (flagged < 0.5) discard;
  fragColor = vec4(1.0);
}
