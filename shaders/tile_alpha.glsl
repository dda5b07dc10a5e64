#version 410 core
// Per tile of the tile map, the largest alpha any filtered read of the input
// inside the tile can see (r), and (g) the same with the last column and row
// reaching the input texture's far edges, which can hold more than the
// picture. Each tile is 2 x 2 texels that share its reads, a quarter each.
// A filtered read mixes the texels around it, so it never exceeds the largest
// of them; each tile takes every texel a filtered read anywhere in it can
// touch, with a texel to spare on each side.
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 tileUV;  // one tile in uv
uniform ivec2 grid;   // tiles across and down

// Texel rows and columns a filtered read in [lo, hi] (uv of a texture of
// `size` texels, scaled by `scale`) can touch.
void footprint(vec2 lo, vec2 hi, vec2 scale, ivec2 size, out ivec2 first, out ivec2 last)
{
  first = ivec2(floor(lo * scale * vec2(size) - 0.5)) - 1;
  last = ivec2(floor(hi * scale * vec2(size) - 0.5)) + 2;
  first = max(first, ivec2(-1));
  last = min(last, size);
}

void main()
{
  ivec2 cell = ivec2(gl_FragCoord.xy);
  ivec2 tile = cell / 2;
  ivec2 part = cell - 2 * tile;
  vec2 lo = clamp(vec2(tile) * tileUV, 0.0, 1.0);
  vec2 hi = clamp(vec2(tile + 1) * tileUV, 0.0, 1.0);

  ivec2 first, last;
  ivec2 size = textureSize(inputTexture, 0);
  footprint(lo, hi, maxUV, size, first, last);
  ivec2 end = ivec2(tile.x == grid.x - 1 ? size.x : last.x, tile.y == grid.y - 1 ? size.y : last.y);
  // Four texels a read: a gather at the corner between texels x, x + 1 and
  // y, y + 1 returns their alphas, past the border as the sampler wraps or
  // clamps them. The gathers start at `first` and step by 2; this texel
  // takes its half of them along each axis.
  ivec2 count = (end - first) / 2 + 1;
  ivec2 share = (count + 1) / 2;
  ivec2 from = first + 2 * part * share;
  ivec2 to = min(from + 2 * share, first + 2 * count);
  vec2 corner = 1.0 / vec2(size);
  vec4 inside = vec4(0.0), reaching = vec4(0.0);
  for (int y = from.y; y < to.y; y += 2) {
    for (int x = from.x; x < to.x; x += 2) {
      vec4 a = textureGather(inputTexture, vec2(x + 1, y + 1) * corner, 3);
      reaching = max(reaching, a);
      if (x <= last.x && y <= last.y) inside = max(inside, a);
    }
  }
  fragColor = vec4(max(max(inside.x, inside.y), max(inside.z, inside.w)),
                   max(max(reaching.x, reaching.y), max(reaching.z, reaching.w)), 0.0, 1.0);
}
