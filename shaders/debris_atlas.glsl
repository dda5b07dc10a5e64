#version 410 core
// Debris atlas: a 12 x 8 grid of 32 x 32 tiles, one per piece. A piece born
// this frame gets a square of the effect around its birth point; every other
// tile is copied from the previous atlas.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;  // the state just written
uniform sampler2D s2Tex;
uniform float aspect;

void main()
{
  vec2 tile = floor(uv * vec2(12.0, 8.0));
  int i = int(12.0 * tile.y + tile.x);
  vec4 st2 = texelFetch(s2Tex, ivec2(i, 0), 0);
  if (st2.b < 0.5) {
    fragColor = texture(prevAtlas, uv);
    return;
  }
  vec2 loc = fract(uv * vec2(12.0, 8.0)) * 2.0 - 1.0;
  vec2 c = texelFetch(s0Tex, ivec2(i, 0), 0).xy;
  fragColor = texture(fxTex, c + loc * st2.r * vec2(1.0 / aspect, 1.0));
}
