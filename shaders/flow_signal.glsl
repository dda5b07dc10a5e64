#version 410 core
// Flow signal for the body physics: per field texel the tracking signal
// (soft mask plus luma), its central-difference gradient and its change
// since the signal the previous frame stored, r gx, g gy, b time derivative,
// a signal. The physics window reads these instead of differencing the
// signal at every tap. Reads clamp to the field's edge.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fieldTex;  // the mask field of this frame
uniform sampler2D physVTex;  // spring state: b g and a a of the previous field
uniform vec2 fieldTexel;
uniform float dt;  // frame interval, 1/240 .. 1/15 s

float sig(ivec2 q, ivec2 last)
{
  vec4 f = texelFetch(fieldTex, clamp(q, ivec2(0), last), 0);
  return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(fieldTex, 0) - 1;
  float s = sig(p, last);
  float gx = (sig(p + ivec2(1, 0), last) - sig(p - ivec2(1, 0), last)) / (2.0 * fieldTexel.x);
  float gy = (sig(p + ivec2(0, 1), last) - sig(p - ivec2(0, 1), last)) / (2.0 * fieldTexel.y);
  vec4 stored = texelFetch(physVTex, p, 0);
  float st = (s - (0.75 * stored.b + 0.25 * stored.a)) / dt;
  fragColor = vec4(gx, gy, st, s);
}
