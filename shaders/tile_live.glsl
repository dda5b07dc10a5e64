#version 410 core
// Which tiles the main pass (r) and the pre-pass (g) must draw: a tile is live
// when a tile its pixels can read holds a value past the pass's limits.
// Limits per pass: x the input's alpha, y the small blur, z the large blur
// (a tile is live at or above any of them), w the mask (r) of a tile up to
// `hang` tiles above, which drips hang from (main pass only); `faintBlur` (x
// main, y pre) the large blur at or above which any alpha above 0 is live.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D tileStats;  // rgb the mask field's largest values
uniform sampler2D tileAlpha;  // r the input's largest alpha, over 2 x 2 texels a tile
uniform vec4 mainLimits;
uniform vec4 preLimits;
uniform ivec2 mainReach;      // tiles the main pass's reads can move either way
uniform int hang;             // tiles above a pixel that a drip can come from
uniform vec2 faintBlur;

bool past(vec4 s, vec4 limits, float faint)
{
  return s.a >= limits.x || s.g >= limits.y || s.b >= limits.z || (s.b >= faint && s.a > 0.0);
}

// A tile's largest values: the mask field's, and in a the input's alpha.
vec4 Stats(ivec2 tile)
{
  ivec2 c = 2 * tile;
  float a = max(max(texelFetch(tileAlpha, c, 0).r, texelFetch(tileAlpha, c + ivec2(1, 0), 0).r),
                max(texelFetch(tileAlpha, c + ivec2(0, 1), 0).r,
                    texelFetch(tileAlpha, c + ivec2(1, 1), 0).r));
  return vec4(texelFetch(tileStats, tile, 0).rgb, a);
}

void main()
{
  ivec2 tile = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(tileStats, 0) - 1;
  bool live = false;
  for (int y = -mainReach.y; y <= mainReach.y + hang; ++y) {
    for (int x = -mainReach.x; x <= mainReach.x; ++x) {
      vec4 s = Stats(clamp(tile + ivec2(x, y), ivec2(0), last));
      live = live || s.r >= mainLimits.w ||
             (y <= mainReach.y && past(s, mainLimits, faintBlur.x));
    }
  }
  bool pre = past(Stats(tile), preLimits, faintBlur.y);
  fragColor = vec4(live ? 1.0 : 0.0, pre ? 1.0 : 0.0, 0.0, 1.0);
}
