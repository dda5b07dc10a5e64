#version 410 core
// Separable field blur, run twice per frame. Horizontal: blurs r into
// g (small) and b (large). Vertical: blurs g and b further. r and a pass.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform vec2 dir;         // one texel along the blur axis
uniform float passIndex;  // below 0.5 horizontal, else vertical

void main()
{
  vec4 c = texture(src, uv);
  bool horizontal = passIndex < 0.5;

  // Small kernel: sigma 2 texels, 9 taps.
  float smallSum = 0.0;
  float smallWeight = 0.0;
  for (int i = -4; i <= 4; ++i) {
    float w = exp(-float(i * i) / 8.0);
    vec4 s = texture(src, uv + dir * float(i));
    smallSum += w * (horizontal ? s.r : s.g);
    smallWeight += w;
  }

  // Large kernel: 15 taps 3 texels apart, reaching +-21 texels.
  float largeSum = 0.0;
  float largeWeight = 0.0;
  for (int i = -7; i <= 7; ++i) {
    float w = exp(-float(i * i) / 32.0);
    vec4 s = texture(src, uv + dir * float(i) * 3.0);
    largeSum += w * (horizontal ? s.r : s.b);
    largeWeight += w;
  }

  fragColor = vec4(c.r, smallSum / smallWeight, largeSum / largeWeight, c.a);
}
