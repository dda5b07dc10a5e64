// The state and main programs are sound; the pre-pass program alone sees a
// function that returns nothing of its declared type.

vec4 fxState(vec2 uv)
{
  return stateAt(uv) * 0.5 + srcPM(uv) * 0.5;
}

vec4 fxPre(vec2 uv)
{
#ifdef FX_PRE
  return uv;
#else
  return vec4(uv, 0.0, 1.0);
#endif
}

void main()
{
  vec2 uv = i_uv / maxUV;
  fragColor = mix(srcPM(uv), preAt(uv), 0.5) + stateAt(uv) * 0.0;
}
