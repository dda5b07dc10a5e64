#version 410 core
// Motion field: r history, g raw motion, b luma, a 1.
in vec2 uv;
out vec4 fragColor;

// This frame's raw mask field, before its temporal smoothing: its a is the
// mean of luma x alpha of the input at four taps a quarter texel from the
// texel's centre, which is the luma of the premultiplied colour there.
// Reading it instead of the input spares a second read of a full-size
// picture.
uniform sampler2D fieldTex;
uniform sampler2D prevTex;  // the previous motion field
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

void main()
{
  float Lc = texture(fieldTex, uv).a;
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
