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
uniform sampler2D flowTex;   // flow signal: r, g gradient, b time derivative
uniform vec2 fieldTexel;
uniform float dt;       // frame interval, 1/240 .. 1/15 s
uniform float warm;
uniform float inertia;

// The flow signal at texel t, which may lie outside the field, as filtered
// reads of the signal would give it: reads clamp to the edge, so outside the
// field the signal does not change along the axis that left it.
vec3 flowAt(ivec2 t, ivec2 last)
{
  ivec2 c = clamp(t, ivec2(0), last);
  vec3 f = texelFetch(flowTex, c, 0).rgb;
  return vec3(c.x == t.x ? f.r : 0.0, c.y == t.y ? f.g : 0.0, f.b);
}

float Sxx = 0.0, Sxy = 0.0, Syy = 0.0, Sxt = 0.0, Syt = 0.0;

// Window tap (i, j), i and j in -2..2, 1.5 texels apart: on a texel centre
// for even i, half-way between two texels for odd i, where a filtered read
// is the mean of the two. The taps are spelt out in main, with constant
// arguments, so that the branches here fold away.
void tap(ivec2 p, ivec2 last, int i, int j)
{
  ivec2 t = p + ivec2((3 * i - (i & 1)) / 2, (3 * j - (j & 1)) / 2);
  vec3 f;
  if ((i & 1) != 0 && (j & 1) != 0)
    f = ((flowAt(t, last) + flowAt(t + ivec2(1, 0), last)) +
         (flowAt(t + ivec2(0, 1), last) + flowAt(t + ivec2(1, 1), last))) * 0.25;
  else if ((i & 1) != 0)
    f = (flowAt(t, last) + flowAt(t + ivec2(1, 0), last)) * 0.5;
  else if ((j & 1) != 0)
    f = (flowAt(t, last) + flowAt(t + ivec2(0, 1), last)) * 0.5;
  else
    f = flowAt(t, last);
  float w = exp(-float(i * i + j * j) * 0.25);
  Sxx += f.x * f.x * w;
  Sxy += f.x * f.y * w;
  Syy += f.y * f.y * w;
  Sxt += f.x * f.z * w;
  Syt += f.y * f.z * w;
}

void main()
{
  vec2 e = fieldTexel;
  vec4 F = texture(fieldTex, uv);
  vec4 Pp = texture(physTex, uv);
  vec4 Vp = texture(physVTex, uv);

  // Lucas-Kanade over a 5 x 5 window, 1.5 texels apart.
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(flowTex, 0) - 1;
  tap(p, last, -2, -2); tap(p, last, -1, -2); tap(p, last, 0, -2); tap(p, last, 1, -2); tap(p, last, 2, -2);
  tap(p, last, -2, -1); tap(p, last, -1, -1); tap(p, last, 0, -1); tap(p, last, 1, -1); tap(p, last, 2, -1);
  tap(p, last, -2, 0);  tap(p, last, -1, 0);  tap(p, last, 0, 0);  tap(p, last, 1, 0);  tap(p, last, 2, 0);
  tap(p, last, -2, 1);  tap(p, last, -1, 1);  tap(p, last, 0, 1);  tap(p, last, 1, 1);  tap(p, last, 2, 1);
  tap(p, last, -2, 2);  tap(p, last, -1, 2);  tap(p, last, 0, 2);  tap(p, last, 1, 2);  tap(p, last, 2, 2);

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
    vec2 q = uv + vec2(cos(a), sin(a)) * e * 2.5;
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
