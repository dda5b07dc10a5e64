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

  // Small kernel: sigma 2 texels over +-4, the neighbours in pairs as below.
  float smallSum = horizontal ? c.r : c.g;
  float smallWeight = 1.0;
  for (int i = 1; i <= 3; i += 2) {
    float w1 = exp(-float(i * i) / 8.0);
    float w2 = exp(-float((i + 1) * (i + 1)) / 8.0);
    float w = w1 + w2;
    vec2 o = dir * (float(i) + w2 / w);
    vec4 s1 = texture(src, uv + o);
    vec4 s0 = texture(src, uv - o);
    smallSum += w * (horizontal ? s1.r + s0.r : s1.g + s0.g);
    smallWeight += 2.0 * w;
  }

  // Large kernel: sigma 12 texels over +-21, every texel with its own
  // weight. (Taps 3 texels apart alias a noisy mask into stripes and squares
  // of that pitch.) Each pair of neighbouring texels is one filtered read at
  // the point between them that weighs each by its own Gaussian weight.
  float largeSum = horizontal ? c.r : c.b;
  float largeWeight = 1.0;
  for (int i = 1; i <= 21; i += 2) {
    float w1 = exp(-float(i * i) / 288.0);
    float w2 = i < 21 ? exp(-float((i + 1) * (i + 1)) / 288.0) : 0.0;
    float w = w1 + w2;
    vec2 o = dir * (float(i) + w2 / w);
    vec4 s1 = texture(src, uv + o);
    vec4 s0 = texture(src, uv - o);
    largeSum += w * (horizontal ? s1.r + s0.r : s1.b + s0.b);
    largeWeight += 2.0 * w;
  }

  fragColor = vec4(c.r, smallSum / smallWeight, largeSum / largeWeight, c.a);
}
