#version 410 core
// Per tile of the tile map, the largest values any read of the passes that
// follow can see of the mask field inside the tile (rgb; the input's alpha is
// the tile alpha's). A filtered read mixes the texels around it, so it never
// exceeds the largest of them; each tile takes every texel a filtered read
// anywhere in it can touch, with a texel to spare on each side.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D maskField;
uniform vec2 tileUV;  // one tile in uv

// Texel rows and columns a filtered read in [lo, hi] (uv of a texture of
// `size` texels) can touch.
void footprint(vec2 lo, vec2 hi, ivec2 size, out ivec2 first, out ivec2 last)
{
  first = ivec2(floor(lo * vec2(size) - 0.5)) - 1;
  last = ivec2(floor(hi * vec2(size) - 0.5)) + 2;
  first = max(first, ivec2(-1));
  last = min(last, size);
}

void main()
{
  ivec2 tile = ivec2(gl_FragCoord.xy);
  vec2 lo = clamp(vec2(tile) * tileUV, 0.0, 1.0);
  vec2 hi = clamp(vec2(tile + 1) * tileUV, 0.0, 1.0);

  ivec2 first, last;
  ivec2 size = textureSize(maskField, 0);
  footprint(lo, hi, size, first, last);
  vec3 field = vec3(0.0);
  for (int y = first.y; y <= last.y; ++y)
    for (int x = first.x; x <= last.x; ++x)
      field = max(field, texelFetch(maskField, ivec2(clamp(x, 0, size.x - 1),
                                                     clamp(y, 0, size.y - 1)), 0).rgb);
  fragColor = vec4(field, 0.0);
}
