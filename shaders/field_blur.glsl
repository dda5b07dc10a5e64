#version 410 core
// Separable field blur, run twice per frame. Horizontal: blurs r into
// g (small) and b (large). Vertical: blurs g and b further. r and a pass.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform vec2 dir;         // one texel along the blur axis
uniform float passIndex;  // below 0.5 horizontal, else vertical

// A Gaussian exp(-i^2 / twoSigmaSq) over +-radius texels of channel ch of
// src along dir, its centre texel's value given. Every texel has its own
// weight: each pair of neighbours is one filtered read at the point between
// them that weighs each by its own weight. (Taps several texels apart alias a
// noisy mask into stripes and squares of their pitch.)
float gaussian(float centre, int radius, float twoSigmaSq, int ch)
{
  float sum = centre;
  float weight = 1.0;
  for (int i = 1; i <= radius; i += 2) {
    float w1 = exp(-float(i * i) / twoSigmaSq);
    float w2 = i < radius ? exp(-float((i + 1) * (i + 1)) / twoSigmaSq) : 0.0;
    float w = w1 + w2;
    vec2 o = dir * (float(i) + w2 / w);
    sum += w * (texture(src, uv + o)[ch] + texture(src, uv - o)[ch]);
    weight += 2.0 * w;
  }
  return sum / weight;
}

void main()
{
  vec4 c = texture(src, uv);
  bool horizontal = passIndex < 0.5;
  // Small: sigma 2 texels over +-4. Large: sigma 12 over +-21.
  float small = horizontal ? gaussian(c.r, 4, 8.0, 0) : gaussian(c.g, 4, 8.0, 1);
  float large = horizontal ? gaussian(c.r, 21, 288.0, 0) : gaussian(c.b, 21, 288.0, 2);
  fragColor = vec4(c.r, small, large, c.a);
}
