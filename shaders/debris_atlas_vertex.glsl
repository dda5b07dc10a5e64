#version 410 core
// The debris atlas, drawn tile by tile: instance i covers piece i's tile of
// the 12 x 8 grid when the piece was born this frame and otherwise collapses
// to a point, which makes no fragments; the other tiles keep their pictures.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform sampler2D s0Tex;  // the state just written: xy the birth point
uniform sampler2D s2Tex;  // r the size, b set on the frame of birth
out vec2 loc;             // -1 .. 1 across the tile
flat out vec3 cut;        // the birth point and the size
void main()
{
  int i = gl_InstanceID;
  vec4 st2 = texelFetch(s2Tex, ivec2(i, 0), 0);
  vec2 p = (vec2(float(i % 12), float(i / 12)) + vUV) / vec2(12.0, 8.0);
  if (st2.b < 0.5) p = vec2(-4.0);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
  loc = vUV * 2.0 - 1.0;
  cut = vec3(texelFetch(s0Tex, ivec2(i, 0), 0).xy, st2.r);
}
