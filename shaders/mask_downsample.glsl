#version 410 core
// Mask downsample: the frame input reduced to the field,
// r = mask coverage, a = mean luma x alpha.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;  // 0 alpha, 1 luma key, 2 full frame
uniform float lumaKey;

void main()
{
  int mode = int(maskMode + 0.5);
  vec2 o = fieldTexel * 0.25;
  vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
  float m = 0.0;
  float l = 0.0;
  for (int i = 0; i < 4; ++i) {
    // Clamped before scaling, so reads stay inside the visible image.
    vec4 c = texture(inputTexture, clamp(uv + taps[i], 0.0, 1.0) * maxUV);
    vec3 u = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
    float y = dot(u, vec3(0.299, 0.587, 0.114));
    float k;
    if (mode == 1)
      k = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * (c.a < 1e-4 ? 0.0 : 1.0);
    else if (mode == 2)
      k = 1.0;
    else
      k = c.a;
    m += k;
    l += y * c.a;
  }
  fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}
