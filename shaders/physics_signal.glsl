#version 410 core
// The body physics step's tracking signal, once per field texel: its
// gradient (rg, per uv) and its change since the signal the previous frame
// stored (b, per second). The step's window then reads all three with one
// filtered fetch a tap instead of six.
//
// Linear filtering is linear, so a filtered read of these differences is the
// difference of filtered reads of the signal at the same offsets, which is
// what the window measures, provided this target holds the value of every
// texel a filtered read touches. The window and its gradient read the signal
// clamped to the field's edge: one texel beyond the edge, the difference
// across the edge is 0 while the one along it is that of the edge texel,
// and from there outwards every value repeats. So the target is the field
// with a border of one texel a side (`pad`), filled with what those clamped
// reads give, and clamped itself beyond that.
out vec4 fragColor;

uniform sampler2D fieldTex;  // the mask field of this frame
uniform sampler2D physVTex;  // spring state: b g and a a of the field the previous frame stored
uniform vec2 fieldTexel;
uniform float dt;  // frame interval, 1/240 .. 1/15 s
uniform int pad;   // border texels a side

// The tracked signal: soft mask plus luma.
float signalOf(float mask, float luma) { return 0.75 * mask + 0.25 * luma; }

// The signal of this frame at a texel clamped to the field.
float sigAt(ivec2 t, ivec2 last)
{
  vec4 f = texelFetch(fieldTex, clamp(t, ivec2(0), last), 0);
  return signalOf(f.g, f.a);
}

void main()
{
  ivec2 last = textureSize(fieldTex, 0) - 1;
  ivec2 t = ivec2(gl_FragCoord.xy) - pad;
  vec2 g = vec2((sigAt(t + ivec2(1, 0), last) - sigAt(t - ivec2(1, 0), last)) / (2.0 * fieldTexel.x),
                (sigAt(t + ivec2(0, 1), last) - sigAt(t - ivec2(0, 1), last)) / (2.0 * fieldTexel.y));
  vec4 stored = texelFetch(physVTex, clamp(t, ivec2(0), last), 0);
  float change = (sigAt(t, last) - signalOf(stored.b, stored.a)) / dt;
  fragColor = vec4(g, change, 0.0);
}
