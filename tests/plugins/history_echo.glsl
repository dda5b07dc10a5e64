
// Past frames side by side, with their ages. Naming inertia in the code
// keeps the framework's generic inertia stage out, so echoes are read
// undisplaced.
const float inertia = 0.0;

void main()
{
  vec2 uv = i_uv / maxUV;
  if (uv.y > 0.75) {
    fragColor = vec4(float(echoCount) / 255.0, 0.0, 0.0, 1.0);
    return;
  }
  int band = clamp(int(uv.x * 4.0), 0, 3);
  vec4 echo = echoAt(band, uv);
  fragColor = vec4(echo.rg, echoAge[band] * 100.0 / 255.0, 1.0);
}
