#version 410 core
// The displacement the body carries as one piece, second and third steps: a
// Gaussian over every block of a row (then of a column), measured in picture
// heights so that it is round on screen. The sums stay sums: the reader
// divides the weighted displacement by the weights (the body near uv) and
// knows from the last channel how much of the Gaussian lay in the picture.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform int across;         // 1: along rows, 0: along columns
uniform float blockHeights;  // one source texel along the blur, in picture heights
uniform float uvHeights;     // one unit of uv along the blur, in picture heights
uniform float sigma;         // picture heights

void main()
{
  ivec2 size = textureSize(src, 0);
  int n = across == 1 ? size.x : size.y;
  ivec2 step = across == 1 ? ivec2(1, 0) : ivec2(0, 1);
  // The other coordinate is the same texel in source and target.
  ivec2 first = across == 1 ? ivec2(0, int(gl_FragCoord.y)) : ivec2(int(gl_FragCoord.x), 0);
  float here = (across == 1 ? uv.x : uv.y) * uvHeights;
  float k2 = 0.5 / (sigma * sigma);
  vec4 sum = vec4(0.0);
  for (int k = 0; k < n; ++k) {
    float d = (float(k) + 0.5) * blockHeights - here;
    sum += exp(-d * d * k2) * texelFetch(src, first + step * k, 0);
  }
  fragColor = sum;
}
