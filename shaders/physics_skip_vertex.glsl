#version 410 core
// The tiles of the analysis field where the physics step does not run and
// the targets may hold something other than zero: one instance per tile of
// `tiles`, drawn where the step does not run now but did when these targets
// were last written (or that is not known); the others collapse to a point,
// which makes no fragments.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform sampler2D tiles;   // per tile: r set where the step runs now
uniform sampler2D before;  // the same for the step that last wrote the targets
uniform int beforeKnown;   // 0: what the targets hold is not known
uniform vec2 tileUV;       // one tile in uv

void main()
{
  ivec2 size = textureSize(tiles, 0);
  ivec2 tile = ivec2(gl_InstanceID % size.x, gl_InstanceID / size.x);
  bool runs = texelFetch(tiles, tile, 0).r > 0.5;
  bool held = beforeKnown == 0 || texelFetch(before, tile, 0).r > 0.5;
  vec2 p = runs || !held ? vec2(-4.0) : (vec2(tile) + vUV) * tileUV;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
