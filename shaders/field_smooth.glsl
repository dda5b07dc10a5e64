#version 410 core
// Field temporal smoothing: the raw field into the mask field, per
// channel; a change of 0.35 or more passes at once.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
  vec4 c = texture(curTex, uv);
  vec4 p = texture(prevTex, uv);
  vec4 f = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
  fragColor = warm > 0.5 ? mix(p, c, f) : c;
}
