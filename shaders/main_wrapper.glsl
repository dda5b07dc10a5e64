
// ---- QivFX main wrapper
// The program's entry: prepares fxUV, runs the effect (its own main, renamed
// fxMainQiv) and the finishing stages its switches compile in. Studio_3D,
// Motion_Mode and Motion exist only with their switches, so they are named
// only inside the matching #if.
void main()
{
  vec2 uv0 = i_uv / maxUV;
  fxUV = i_uv;
  fxUV0 = i_uv;

#if FX_GENERIC_INERTIA
  // The whole effect rides the body with lag and overshoot; the displacement
  // is low-passed so that the body moves as one piece.
  if (Inertia > 0.0) {
    vec2 Dm;
    if (fxInertiaPre > 0.5) {
      Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
    } else {
      // The same low-pass as the inertia pass: 9 taps on a golden-angle spiral, round on
      // screen, the centre weighted 2 (weights sum to 10).
      vec2 sum = vec2(0.0);
      for (int k = 0; k < 9; ++k) {
        float angle = 2.39996 * float(k);
        float radius = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
        vec2 offset = vec2(cos(angle) * radius * resolution.y / max(resolution.x, 1.0),
                           sin(angle) * radius);
        float weight = k == 0 ? 2.0 : 1.0;
        sum += weight * inertiaD(uv0 + offset);
      }
      Dm = sum / 10.0;
    }
    float dl = length(Dm);
    if (dl > FX_INERTIA_SHIFT) Dm *= FX_INERTIA_SHIFT / dl;
    // A body at rest shows no micro-jitter.
    Dm *= smoothstep(0.0015, 0.005, dl);
    fxUV = i_uv - Dm * Inertia * maxUV;
  }
#endif

  fxMainQiv();

#if FX_MAKE_3D
  // The rim's highlights are added unclamped; the host must still get a valid
  // premultiplied colour.
  if (Studio_3D > 0.001)
    fragColor =
        safePM(make3DPM(fragColor, uv0, 0.9 * Studio_3D, 0.6 * Studio_3D, 0.7 * Studio_3D));
#endif

#if FX_MOTION_REVEAL
  // The effect only where the picture moves; revealField has the input
  // texture's layout, so it is read with the kit coordinate.
  if (Motion_Mode > 0.5 && Motion > 0.001) {
    float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
    fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
  }
#endif

#if FX_BRAND
  fragColor = brandScreen(fragColor, uv0);
#endif
}
