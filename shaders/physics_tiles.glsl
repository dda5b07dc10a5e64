#version 410 core
// Per tile of the analysis field (one fragment a tile): 1 where anything the
// body physics step reads inside the tile is not zero, 0 elsewhere. Where
// every value the step reads is zero (the mask signal of this frame, the
// physics field and spring state of the last), it writes exactly zero. A NaN
// or an infinity is not zero either: the step carries it on, so its tile is
// stepped.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fieldTex;  // the mask field of this frame: g and a feed the step
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform int tileTexels;

void main()
{
  ivec2 size = textureSize(physTex, 0);
  ivec2 first = ivec2(gl_FragCoord.xy) * tileTexels;
  ivec2 last = min(first + tileTexels, size) - 1;
  // notEqual holds for NaN, where max or greater than may not.
  uint read = 0u;
  for (int y = first.y; y <= last.y; ++y) {
    for (int x = first.x; x <= last.x; ++x) {
      ivec2 t = ivec2(x, y);
      read |= uint(any(notEqual(texelFetch(physTex, t, 0), vec4(0.0))));
      read |= uint(any(notEqual(texelFetch(physVTex, t, 0), vec4(0.0))));
      read |= uint(any(notEqual(texelFetch(fieldTex, t, 0).ga, vec2(0.0))));
    }
  }
  fragColor = vec4(float(read));
}
