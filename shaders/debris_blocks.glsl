#version 410 core
// Debris blocks: per block of the output, which of the composite's draws
// covers it. r: the tile pass lists a piece there (the render); g: none,
// but the effect can be non-zero there (the effect, copied); b: neither
// (transparent black). One texel per block.
out vec4 fragColor;

uniform sampler2D tileTex;     // the tile pass: the pieces listed per block
uniform sampler2D mainTiles;   // the main pass's tile map: r where it draws
uniform vec2 tileCount;        // blocks across and up
uniform vec2 sceneTileUV;      // one tile of that map in uv
uniform vec2 sceneTexelUV;     // one texel of the effect in uv
uniform float sceneTiled;      // 0: the effect can be non-zero anywhere

void main()
{
  ivec2 block = ivec2(gl_FragCoord.xy);
  bool pieces = any(notEqual(texelFetch(tileTex, block, 0), vec4(0.0)));
  // A filtered read at a pixel centre of the block touches the effect's
  // texels within one texel of the block; outside the tiles the main pass
  // draws, its picture is transparent black. A block spans at most four
  // tiles a side (tiles are at least 8 texels, a block at most 16 pixels of
  // an effect no larger than the output).
  bool scene = sceneTiled < 0.5;
  ivec2 grid = textureSize(mainTiles, 0);
  vec2 lo = vec2(block) / tileCount - sceneTexelUV;
  vec2 hi = vec2(block + 1) / tileCount + sceneTexelUV;
  ivec2 first = clamp(ivec2(floor(lo / sceneTileUV)), ivec2(0), grid - 1);
  ivec2 last = clamp(ivec2(floor(hi / sceneTileUV)), ivec2(0), grid - 1);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      ivec2 t = first + ivec2(i, j);
      if (t.x <= last.x && t.y <= last.y && texelFetch(mainTiles, t, 0).r > 0.5) scene = true;
    }
  fragColor = pieces ? vec4(1.0, 0.0, 0.0, 0.0)
                     : (scene ? vec4(0.0, 1.0, 0.0, 0.0) : vec4(0.0, 0.0, 1.0, 0.0));
}
