#version 410 core
// The displacement the body carries as one piece, first steps: sums over
// blocks of field texels, along rows and then down columns. From the field
// (fromField 1) it sums the spring's displacement weighted by the soft mask,
// the weights, and 1 for every texel in the picture; from its own first step
// (fromField 0) it sums those sums. Each sum is divided by the block's
// length, so the values stay near 1.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;   // physics field: ba displacement
uniform sampler2D fieldTex;  // mask field: g soft mask
uniform sampler2D src;       // the first step's sums
uniform int fromField;
uniform int across;  // 1: along rows, 0: down columns
uniform int block;   // texels summed

void main()
{
  ivec2 size = fromField == 1 ? textureSize(physTex, 0) : textureSize(src, 0);
  ivec2 here = ivec2(gl_FragCoord.xy);
  ivec2 step = across == 1 ? ivec2(1, 0) : ivec2(0, 1);
  ivec2 origin = across == 1 ? ivec2(here.x * block, here.y) : ivec2(here.x, here.y * block);
  vec4 sum = vec4(0.0);
  for (int k = 0; k < block; ++k) {
    ivec2 t = origin + step * k;
    if (t.x >= size.x || t.y >= size.y) break;
    if (fromField == 1) {
      float w = texelFetch(fieldTex, t, 0).g;
      sum += vec4(texelFetch(physTex, t, 0).ba * w, w, 1.0);
    } else {
      sum += texelFetch(src, t, 0);
    }
  }
  fragColor = sum / float(block);
}
