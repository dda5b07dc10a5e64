#version 410 core
// The displacement the body carries as one piece, first step: per block of
// field texels, the spring's displacement weighted by the soft mask, the
// weights, and 1 (the block is in the picture), each summed over the block
// and divided by its texel count.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;   // physics field: ba displacement
uniform sampler2D fieldTex;  // mask field: g soft mask
uniform int block;           // field texels per side of a block

void main()
{
  ivec2 size = textureSize(physTex, 0);
  ivec2 origin = ivec2(gl_FragCoord.xy) * block;
  vec3 sum = vec3(0.0);
  for (int j = 0; j < block; ++j) {
    for (int i = 0; i < block; ++i) {
      ivec2 t = origin + ivec2(i, j);
      if (t.x >= size.x || t.y >= size.y) continue;
      float w = texelFetch(fieldTex, t, 0).g;
      sum += vec3(texelFetch(physTex, t, 0).ba * w, w);
    }
  }
  fragColor = vec4(sum, 1.0) / float(block * block);
}
