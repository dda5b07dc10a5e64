
// An effect whose entry point is misnamed: without a "void main()" the
// framework's wrapper calls a function that does not exist.

void effectMain()
{
  vec2 uv = i_uv / maxUV;
  fragColor = texture(inputTexture, i_uv) * (0.5 + 0.5 * uv.x);
}
