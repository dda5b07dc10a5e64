
// The input as it comes. Naming bodyVel here keeps the framework's
// whole-effect displacement out, so the Studio 3D stage is the only change.
void main()
{
  fragColor = srcPM(i_uv / maxUV);
}
