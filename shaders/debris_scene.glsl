// Reads of the scene (the effect's picture) for the debris programs, put
// after their #version line. When the main pass draws in tiles, it draws
// only its live tiles into the scene, which is not cleared: the debris pass
// clears the two rings of tiles around them. A filtered read reaches no
// farther than the tiles next to the one it lies in, so a read in a live
// tile or the first ring gets what a cleared scene would hold, and one
// farther out, which can reach no live tile, gets transparent black.
uniform sampler2D sceneTiles;  // per tile of the scene: g set in a live tile or the first ring
uniform vec2 sceneTilesPerUV;  // tiles across and up in one uv; 0: every texel of the scene is drawn

vec4 sceneAt(sampler2D scene, vec2 p)
{
  vec4 c = texture(scene, p);
  if (sceneTilesPerUV.x <= 0.0) return c;
  ivec2 t = clamp(ivec2(p * sceneTilesPerUV), ivec2(0), textureSize(sceneTiles, 0) - 1);
  return texelFetch(sceneTiles, t, 0).g > 0.5 ? c : vec4(0.0);
}
