#version 410 core
// Debris scene tiles: per tile of the main pass's tile map, r set where the
// tile is not drawn but one within two tiles of it is (the debris pass
// clears those tiles of the scene), g set where one within one tile is
// drawn (reads of the scene there are kept: debris_scene.glsl). One texel
// per tile.
out vec4 fragColor;

uniform sampler2D mainTiles;  // r where the main pass draws

void main()
{
  ivec2 t = ivec2(gl_FragCoord.xy);
  ivec2 grid = textureSize(mainTiles, 0);
  bool drawn = texelFetch(mainTiles, t, 0).r > 0.5;
  bool near = false, nearer = false;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) {
      ivec2 d = ivec2(i - 2, j - 2);
      if (texelFetch(mainTiles, clamp(t + d, ivec2(0), grid - 1), 0).r > 0.5) {
        near = true;
        if (abs(d.x) <= 1 && abs(d.y) <= 1) nearer = true;
      }
    }
  fragColor = vec4(near && !drawn ? 1.0 : 0.0, nearer ? 1.0 : 0.0, 0.0, 0.0);
}
