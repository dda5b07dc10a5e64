
// Writes out how far the framework moved the coordinate it reads, in uv,
// amplified ten times around 0.5: the largest shift, 0.02 x 2, then spans
// 0.1..0.9 and one 8-bit step is 1/2550 of the picture.
void main()
{
  vec2 shift = (i_uv - fxUV0) / maxUV;
  fragColor = vec4(clamp(vec2(0.5) + 10.0 * shift, 0.0, 1.0), 0.0, 1.0);
}
