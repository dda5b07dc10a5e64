#version 410 core
// Body physics: Lucas-Kanade flow of the mask signal and a damped spring
// per texel, written in one draw: the spring state to location 0 and the
// physics field to location 1.
in vec2 uv;
layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 physOut;

uniform sampler2D fieldTex;  // the mask field of this frame
uniform sampler2D physTex;   // physics field: rg velocity, ba displacement
uniform sampler2D physVTex;  // spring state: rg spring velocity, b g and a a of the field
uniform sampler2D signalTex;  // the signal's gradient (rg) and change (b), with a border
uniform vec4 signalUV;  // field texel to signalTex uv: xy scale, zw offset (border and centre)
uniform vec2 fieldTexel;
uniform float dt;       // frame interval, 1/240 .. 1/15 s
uniform float warm;
uniform float inertia;
uniform sampler2D tiles;  // per field tile: r set where the step runs
uniform vec2 tilesAcross;  // tiles across and down the field, fractions included; 0: step every texel

void main()
{
  // Tiles where the step does not run hold the zeros it would write.
  if (tilesAcross.x > 0.0 && texelFetch(tiles, ivec2(uv * tilesAcross), 0).r < 0.5)
    discard;

  vec2 e = fieldTexel;
  // This texel, exactly: the window's taps then fall exactly on texel
  // centres and half-way between them, as the window is defined.
  vec2 here = floor(gl_FragCoord.xy);
  ivec2 texel = ivec2(here);
  vec4 F = texelFetch(fieldTex, texel, 0);
  vec4 Pp = texelFetch(physTex, texel, 0);
  vec4 Vp = texelFetch(physVTex, texel, 0);

  // Lucas-Kanade over a 5 x 5 window, 1.5 texels apart (the host declares
  // both, and derives from them how far the step reads).
  float Sxx = 0.0, Sxy = 0.0, Syy = 0.0, Sxt = 0.0, Syt = 0.0;
  const int taps = int(FX_PHYS_WINDOW_HALF);  // each side
  for (int j = -taps; j <= taps; ++j) {
    for (int i = -taps; i <= taps; ++i) {
      vec2 q = here + vec2(float(i), float(j)) * FX_PHYS_WINDOW_SPACING;
      // The soft mask plus luma: its central differences one texel apart,
      // and its change against the signal the previous frame stored.
      vec3 s = texture(signalTex, q * signalUV.xy + signalUV.zw).rgb;
      vec2 g = s.rg;
      float tq = s.b;
      float w = exp(-float(i * i + j * j) * 0.25);
      Sxx += g.x * g.x * w;
      Sxy += g.x * g.y * w;
      Syy += g.y * g.y * w;
      Sxt += g.x * tq * w;
      Syt += g.y * tq * w;
    }
  }

  // Tikhonov regularisation.
  float tr = Sxx + Syy;
  float lambda = 0.02 * tr + 0.001;
  float det = (Sxx + lambda) * (Syy + lambda) - Sxy * Sxy;
  vec2 vn = -vec2((Syy + lambda) * Sxt - Sxy * Syt, (Sxx + lambda) * Syt - Sxy * Sxt) /
            max(det, 1e-6);
  vn = clamp(vn, -4.0, 4.0);
  vn *= smoothstep(0.03, 0.09, length(vn));  // keying and sensor noise is not motion

  // Flow only where there is structure to track.
  float trust = smoothstep(20.0, 200.0, tr) * warm;

  // Velocities from inside the body count more, so limbs move as a whole.
  vec2 nbrSum = vec2(0.0);
  float nbrWeight = 0.0;
  for (int k = 0; k < 8; ++k) {
    float a = 6.28318530718 * float(k) / 8.0;
    vec2 q = uv + vec2(cos(a), sin(a)) * e * FX_PHYS_NEIGHBOUR_RADIUS;
    float wm = 0.3 + texture(fieldTex, q).g;
    nbrSum += texture(physTex, q).rg * wm;
    nbrWeight += wm;
  }
  vec2 nbr = nbrSum / nbrWeight;

  // The body keeps its velocity longer than empty space.
  float inside = smoothstep(0.3, 0.7, F.g);
  float keep = exp(-dt * mix(4.0, 1.5, inside));

  vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, 0.6 * trust) * warm;
  vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);

  // Natural frequency about 1.6 Hz, damping ratio 0.35: visible overshoot.
  const float k = 101.0;
  float c = 2.0 * 0.35 * sqrt(k);
  // Semi-implicit Euler.
  vec2 sv = Vp.rg + (-k * Pp.ba - c * Vp.rg - 3.0 * acc * inertia) * dt;
  vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);

  springOut = vec4(sv * warm, F.g, F.a);
  physOut = vec4(vel, D * warm);
}
