#version 410 core
// Which tiles the input stabiliser must draw (r): those where a read of the
// host's input can see any alpha above 0, or where either of the
// stabiliser's two results (the one it reads and the one it overwrites)
// holds any. Elsewhere both results are 0 and stay 0. A tile is its part of
// the stabiliser's target, laid out like the host's input; the last column
// and row reach the texture's far edges. Each tile is read in `split` x `split`
// parts, one fragment each, so that a rasteriser that shares a draw out by
// blocks of the target shares this one too; the reach step joins the parts.
out vec4 fragColor;

uniform sampler2D inputTexture;  // the host's
uniform sampler2D lastAlpha;     // tile alpha of the result it reads (g)
uniform sampler2D olderAlpha;    // and of the one it overwrites
uniform vec2 tileUV;             // one tile in the input texture's uv
uniform int split;               // parts a tile is read in, each way

float Largest(sampler2D alphas, ivec2 tile)
{
  ivec2 c = 2 * tile;
  return max(max(texelFetch(alphas, c, 0).g, texelFetch(alphas, c + ivec2(1, 0), 0).g),
             max(texelFetch(alphas, c + ivec2(0, 1), 0).g,
                 texelFetch(alphas, c + ivec2(1, 1), 0).g));
}

void main()
{
  ivec2 part = ivec2(gl_FragCoord.xy);
  ivec2 tile = part / split;
  ivec2 grid = textureSize(lastAlpha, 0) / 2;
  vec2 from = vec2(tile) * tileUV;
  vec2 to = mix((vec2(tile) + 1.0) * tileUV, vec2(1.0), vec2(equal(tile, grid - 1)));
  vec2 span = (to - from) / float(split);
  vec2 lo = from + vec2(part - tile * split) * span;
  vec2 hi = lo + span;
  // Every texel a filtered read at a target texel inside the part can touch,
  // with a texel to spare on each side: the parts' footprints together are
  // the tile's.
  ivec2 size = textureSize(inputTexture, 0);
  ivec2 first = max(ivec2(floor(lo * vec2(size) - 0.5)) - 1, ivec2(-1));
  ivec2 last = min(ivec2(floor(hi * vec2(size) - 0.5)) + 2, size);
  vec2 corner = 1.0 / vec2(size);
  vec4 alphas = vec4(0.0);
  for (int y = first.y; y <= last.y; y += 2)
    for (int x = first.x; x <= last.x; x += 2)
      alphas = max(alphas, textureGather(inputTexture, vec2(x + 1, y + 1) * corner, 3));
  float seen = max(max(alphas.x, alphas.y), max(alphas.z, alphas.w));
  seen = max(seen, max(Largest(lastAlpha, tile), Largest(olderAlpha, tile)));
  fragColor = vec4(seen > 0.0 ? 1.0 : 0.0, 0.0, 0.0, 1.0);
}
