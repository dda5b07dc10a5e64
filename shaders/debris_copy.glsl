#version 410 core
// The composite where no piece can reach: the effect as the render would
// give it with nothing to add, clamped to valid premultiplied colour. Drawn
// with the tiled vertex stage over the blocks that need it.
in vec2 i_uv;
out vec4 fragColor;

uniform sampler2D fxTex;

void main()
{
  vec4 f = sceneAt(fxTex, i_uv);
  float a = clamp(f.a, 0.0, 1.0);
  fragColor = vec4(clamp(f.rgb, vec3(0.0), vec3(a)), a);
}
