#version 410 core
// Input stabiliser: filters the input's alpha over time. Colour
// comes from this frame (from the previous one only where this frame is
// nearly transparent) and is premultiplied again with the filtered alpha.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;  // minimum follow rate
uniform float warm;  // 0 during warm-up: pass the input through

void main()
{
  vec4 c = texture(inputTexture, uv);
  vec4 p = texture(prevTex, uv);
  // An alpha change of 0.45 or more passes at once.
  float f = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
  float alpha = warm > 0.5 ? mix(p.a, c.a, f) : c.a;
  // The pair stores 8 bits. Where the step is less than half a level, the
  // alpha would round back to the level stored and stay there for ever, a
  // trace that never fades (or an edge that never shows): it moves one level
  // towards the input instead.
  float stored = round(p.a * 255.0), wanted = round(c.a * 255.0);
  if (warm > 0.5 && round(alpha * 255.0) == stored && wanted != stored)
    alpha = (stored + sign(wanted - stored)) / 255.0;
  // Drawn smaller than the input (at a reduced render scale), the filtered
  // read turns a hard key's edge into partial alphas, which would fade like
  // any small change, over many frames: trails of earlier silhouettes. There a
  // pixel the performer has left clears at once.
  if (c.a <= 0.0 && any(lessThan(textureSize(prevTex, 0), textureSize(inputTexture, 0))))
    alpha = 0.0;
  vec3 u = c.a > 0.02 ? c.rgb / c.a : (p.a > 1e-3 ? p.rgb / p.a : vec3(0.0));
  fragColor = vec4(u * alpha, alpha);
}
