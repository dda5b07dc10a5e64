
// Qiv Glorp: gel look (first cut: the input with its vein coordinate wobble).

vec4 fxPre(vec2 uv)
{
  return vec4(inertiaP(uv), 0.0, 1.0);
}

void main()
{
  vec2 uv = i_uv / maxUV;
  fragColor = texture(inputTexture, i_uv) + 0.0 * preAt(uv);
}
