// ---------------------------------------------------------------- Qiv Glorp
// The gel's static layer: the two value noises that depend only on where a
// pixel lies, drawn once per working size. The main pass reads them with
// staticAt: r the creep's ragged edge, g where the veins are (Coverage).
vec2 fxStatic(vec2 uv)
{
  vec2 P = toP(uv);
  return vec2(fbm2(P * 18.0), fbm2(P * 2.5 + 3.0));
}
