#version 410 core
// Per tile of the tile map, the largest values any read of the passes that
// follow can see inside the tile: a the input's alpha, rgb the mask field.
// A filtered read mixes the texels around it, so it never exceeds the largest
// of them; each tile takes every texel a filtered read anywhere in it can
// touch, with a texel to spare on each side.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 tileUV;  // one tile in uv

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
  ivec2 tile = ivec2(gl_FragCoord.xy);
  vec2 lo = clamp(vec2(tile) * tileUV, 0.0, 1.0);
  vec2 hi = clamp(vec2(tile + 1) * tileUV, 0.0, 1.0);

  ivec2 first, last;
  ivec2 size = textureSize(inputTexture, 0);
  footprint(lo, hi, maxUV, size, first, last);
  // Four texels a read: a gather at the corner between texels x, x + 1 and
  // y, y + 1 returns their alphas, past the border as the host's sampler
  // wraps or clamps them.
  vec2 corner = 1.0 / vec2(size);
  vec4 alphas = vec4(0.0);
  for (int y = first.y; y <= last.y; y += 2)
    for (int x = first.x; x <= last.x; x += 2)
      alphas = max(alphas, textureGather(inputTexture, vec2(x + 1, y + 1) * corner, 3));
  float alpha = max(max(alphas.x, alphas.y), max(alphas.z, alphas.w));

  size = textureSize(maskField, 0);
  footprint(lo, hi, vec2(1.0), size, first, last);
  vec3 field = vec3(0.0);
  for (int y = first.y; y <= last.y; ++y)
    for (int x = first.x; x <= last.x; ++x)
      field = max(field, texelFetch(maskField, ivec2(clamp(x, 0, size.x - 1),
                                                     clamp(y, 0, size.y - 1)), 0).rgb);
  fragColor = vec4(field, alpha);
}
