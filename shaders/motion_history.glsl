#version 410 core
// Motion history for the reveal, at the stabilised input's size:
// r history, g raw motion (b 0 and a 1 as read: the pair stores only r and g,
// in 16 bits).
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;   // stabilised input, this frame
uniform sampler2D prevTex;  // stabilised input, previous frame
uniform sampler2D histTex;  // the previous reveal field
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

float rawAt(vec2 q)
{
  vec4 c = texture(curTex, q);
  vec4 p = texture(prevTex, q);
  return max(abs(lum(c.rgb) - lum(p.rgb)), 0.8 * abs(c.a - p.a)) >= thr ? 1.0 : 0.0;
}

void main()
{
  float n = 0.0;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) n += rawAt(uv + vec2(float(i), float(j)) * texel);
  // Moving only when at least three of the nine texels changed; fully from five.
  float raw = smoothstep(2.5, 5.0, n) * warm;
  float centre = texture(histTex, uv).r;
  float hb = 0.5 * centre +
             0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r +
                      texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r +
                      texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r +
                      texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
  float h = max(raw, hb * decay);
  // Where a step of the decay is less than half a stored level, the history
  // would round back to the level stored and rest there for ever, a trail
  // that never fades: it moves one level down instead. Below half a level of
  // an 8-bit picture the trail is gone.
  const float kLevels = FX_REVEAL_LEVELS;
  float stored = round(centre * kLevels);
  if (raw < h && h < centre && round(h * kLevels) == stored) h = (stored - 1.0) / kLevels;
  if (h < 0.5 / 255.0) h = 0.0;
  fragColor = vec4(h, raw, 0.0, 1.0);
}
