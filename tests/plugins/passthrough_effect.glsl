// The input as it is: the cheapest effect a host can run, the floor the
// benchmarks measure the real effect against.
void main()
{
  fragColor = texture(inputTexture, i_uv);
}
