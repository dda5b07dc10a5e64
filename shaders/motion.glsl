#version 410 core
// Motion field: r history, g raw motion, b luma, a 1.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;  // the previous motion field
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

// Luma of the colour as stored (premultiplied).
float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

float inputLum(vec2 q) { return lum(texture(inputTexture, clamp(q, 0.0, 1.0) * maxUV).rgb); }

void main()
{
  vec2 o = fieldTexel * 0.25;
  float Lc = (inputLum(uv + vec2(-o.x, -o.y)) + inputLum(uv + vec2(o.x, -o.y)) +
              inputLum(uv + vec2(-o.x, o.y)) + inputLum(uv + vec2(o.x, o.y))) * 0.25;
  vec4 p = texture(prevTex, uv);
  float thr = mix(0.14, 0.012, sens);
  float raw = smoothstep(thr, 2.5 * thr + 0.02, abs(Lc - p.b)) * warm;
  float nb = (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r +
              texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
              texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r +
              texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r) * 0.25;
  // Trails spread to the four neighbours, fade, and never stick.
  float hist = max(raw, mix(p.r, nb, 0.5) * decay);
  fragColor = vec4(hist, raw, Lc, 1.0);
}
