
// ---------------------------------------------------------------- Qiv Glorp
// The performer coated in animated gel: a metallic underlay, domain-warped
// veins drawn as glossy tubes with a soft contact shadow, a ragged creep of
// gel just outside the silhouette, drips hanging from the body, a lumpy rim
// tube along the outline and optional volume lighting.
//
// What is smooth (the vein noises, the rim tube's lumps) is drawn small in the
// pre-pass and filtered up; what is sharp (the tube profile of a vein) is
// shaped per output pixel.
// The veins follow the body's inertial spring through bodyInertiaP.

// Palettes of four colours: dark, base, highlight, body tint.
const int SP[20] = int[20](
    0x3A1F66, 0xB07AE0, 0xFFF0D0, 0x8F7AD0,   // Rainbow Metal
    0x0D3A06, 0x6DFF2A, 0xF0FFD0, 0x3F9E2A,   // Green Glorp
    0x361B3C, 0x542D5D, 0x9D5B8B, 0x613869,   // Violet
    0x3A2503, 0xE0A52A, 0xFFF2C4, 0xB88A2E,   // Gold
    0x0A2640, 0x6FD0FF, 0xFFFFFF, 0x5A8FB0);  // Ice

// Base brightness of the metallic underlay.
const float METAL_B = 1.25;

vec3 spal(int p, int i)
{
  return hex(SP[clamp(p, 0, 4) * 4 + clamp(i, 0, 3)]);
}

vec3 irid(float x)
{
  return 0.5 + 0.5 * cos(TAU * (vec3(0.0, 0.33, 0.67) + x));
}

// The two domain-warped simplex vein noises at p.
vec2 veinNoise(vec2 p, float t)
{
  vec2 w = vec2(snoise(vec3(p * 0.45, t * 0.2)), snoise(vec3(p * 0.45 + 7.3, t * 0.2)));
  float first = snoise(vec3(p + 1.2 * w, t * 0.15));
  float second = snoise(vec3(p * 2.1 + 2.0 * w + 3.0, t * 0.25));
  return vec2(first, second);
}

// Each zero line of a noise is the centre of a tube with a round cross
// section: main veins from the first noise, thinner and lower side veins
// (60 % of the width and height) from the second.
float veinProfile(vec2 n, float width)
{
  float d1 = abs(n.x) / width;
  float d2 = abs(n.y) / (0.6 * width);
  float h1 = d1 < 1.0 ? sqrt(1.0 - d1 * d1) : 0.0;
  float h2 = d2 < 1.0 ? 0.6 * sqrt(1.0 - d2 * d2) : 0.0;
  return max(h1, h2);
}

// Vein coordinate: aspect space, sloshing with the inertial spring. The
// spring's displacement per texel follows a flow that is noisy on textured
// footage and would tear the veins into grain; they follow what the body
// carries as one piece.
vec2 veinVP(vec2 uv)
{
  return (toP(uv) - 2.5 * bodyInertiaP(uv)) * Vein_Scale;
}

// The contact shadow of the veins is the vein noise read this far off, in
// uv: (GLORP_SHADOW_X, GLORP_SHADOW_Y) in vein coordinates where the body's
// inertia is even.
vec2 veinShadowUV()
{
  return vec2(GLORP_SHADOW_X / ASPECT, GLORP_SHADOW_Y) / max(Vein_Scale, 1e-3);
}

// The rim tube's lumps at uv: a coarse drifting fbm and a fine still noise,
// lumpy x ((fbm - 0.5) x coarse + (noise - 0.5) x fine).
float rimLumps(vec2 uv)
{
  vec2 pp = toP(uv);
  return ((fbm2(pp * 7.0 + vec2(0.0, 0.1 * time)) - 0.5) * GLORP_RIM_LUMP_COARSE +
          (vnoise(pp * 30.0) - 0.5) * GLORP_RIM_LUMP_FINE) *
         GLORP_RIM_LUMPY;
}

// rg the vein noises, b the rim tube's lumps (while the rim is drawn).
vec4 fxPre(vec2 uv)
{
  // Far from the person there is no gel: a noise of magnitude 1 lies outside
  // every vein, and no lumps (a read that mixes a texel of this in, on a
  // speck of the mask, gets a smaller lump, never a larger one). The shadow
  // on the body reads the noise veinShadowUV away.
  if (field(uv).b < GLORP_PRE_FROM && maskAt(uv) < GLORP_EMPTY &&
      field(uv - veinShadowUV()).g < GLORP_EMPTY)
    return vec4(1.0, 1.0, 0.0, 1.0);
  vec2 vp = veinVP(uv);
  float t = time * Flow;
  float lumps = Scope >= 0.5 && Rim_3D > 0.001 ? rimLumps(uv) : 0.0;
  return vec4(veinNoise(vp, t), lumps, 1.0);
}

// The input's luma, un-premultiplied: luma(srcRGB(uv)) with one divide
// instead of three.
float srcLuma(vec2 uv)
{
  vec4 c = srcPM(uv);
  return c.a > 1e-4 ? luma(c.rgb) / c.a : 0.0;
}

// The library's rim tube with the lumps of the pre-pass (rimLumps), filtered
// up: a smooth field, drawn small like the vein noise.
vec4 rimTube(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset,
             float lumps)
{
  if (width <= 0.001) return vec4(0.0);
  return rimTubeLumps(uv, width, c0, c1, hi, gloss, inset, lumps);
}

void main()
{
  vec2 uv = i_uv / maxUV;
  vec2 P = toP(uv);
  vec4 F = field(uv);
  int pal = int(Palette + 0.5);
  float t = time * Flow;
  vec3 dark = spal(pal, 0);
  vec3 base = spal(pal, 1);
  vec3 highlight = spal(pal, 2);
  vec3 tint = spal(pal, 3);

  // Where there is gel: the body, a ragged creep along the small blur, drips.
  // Near the outline (the small blur between its ends) the body's edge is
  // antialiased, so that a hard key does not give the coat stepped edges.
  float body = F.g > GLORP_EMPTY && F.g < 1.0 - GLORP_EMPTY ? maskSoft(uv) : maskAt(uv);
  // The creep is at most 1, so inside the body (and over the whole "Full
  // Frame", where the body is 1 everywhere) it cannot change the region.
  // Its noise and the coverage's depend only on the place: the static layer
  // (glorp_static.glsl) holds them, r and g.
  vec2 noise = staticAt(uv);
  float ext = 0.0;
  if (body < 1.0)
    ext = smoothstep(GLORP_CREEP_FROM, 0.45, F.g + (noise.r - 0.5) * GLORP_CREEP_NOISE);

  // Drips in columns 1/40 of the picture high: a pixel is in a drip when the
  // body lies dlen above it.
  float c = vnoise(vec2(P.x * 40.0, 3.0));
  float dlen = Drip * GLORP_DRIP_LENGTH * pow(c, 2.5) * (0.7 + 0.3 * sin(0.9 * t + 12.0 * c));
  float dripW =
      1.0 - smoothstep(0.35, 0.5, abs(fract(P.x * 40.0) - 0.5) * (1.0 + 1.5 * (1.0 - c)));
  float drip = (field(toUV(P + vec2(0.0, dlen))).r >= GLORP_DRIP_HANG ? 1.0 : 0.0) * dripW *
               (Drip >= 0.001 ? 1.0 : 0.0);

  float region = max(body, max(ext, drip));
  // Pixels near the outline go on so that the rim tube can cover them.
  if (region < GLORP_EMPTY && F.b < GLORP_RIM_FROM) {
    fragColor = vec4(0.0);
    return;
  }

  vec3 V = vec3(0.0, 0.0, 1.0);
  vec3 Ld = normalize(vec3(-0.4, 0.55, 0.75));

  // Metallic underlay, lit from the input's own luma relief.
  vec3 s = srcRGB(uv);
  float L = luma(s);
  vec2 o = 2.0 / resolution;
  vec2 lg = vec2(srcLuma(uv + vec2(o.x, 0.0)) - srcLuma(uv - vec2(o.x, 0.0)),
                 srcLuma(uv + vec2(0.0, o.y)) - srcLuma(uv - vec2(0.0, o.y)));
  vec3 Nb = normalize(vec3(-6.0 * lg - 0.006 * fieldGrad(uv, 1), 1.0));
  float envb = 0.5 + 0.5 * cos(TAU * (0.6 * Nb.x + 1.2 * Nb.y + 1.5 * L));
  vec3 metal = mix(dark, tint, envb) * (METAL_B + 0.75 * L) +
               highlight * pow(max(dot(reflect(-Ld, Nb), V), 0.0), 30.0) * 0.5;
  if (pal == 0)
    metal = mix(metal, irid(0.8 * L + 0.3 * envb + 0.03 * t) * (0.45 + 0.7 * L),
                0.4 * Iridescence);
  vec4 res = outPM(mix(s, metal, Metal), body);

  // Veins from the filtered pre-pass noise.
  vec2 vp = veinVP(uv);
  float width = mix(0.04, 0.32, Vein_Width);
  vec4 vn = preAt(uv);
  float h = veinProfile(vn.rg, width);
  float cov = smoothstep(1.0 - Coverage - 0.12, 1.0 - Coverage + 0.12, noise.g);
  cov = max(cov, drip);  // drips are always gel
  float hd = max(h, 0.8 * drip * (1.0 - body));
  if (hd > 0.0 && cov > 0.0) {
    // A step of eps in vein coordinates, in uv.
    float eps = 0.015;
    vec2 du = vec2(eps / max(Vein_Scale, 1e-3) / ASPECT, 0.0);
    vec2 dv = vec2(0.0, eps / max(Vein_Scale, 1e-3));
    float hx = veinProfile(preAt(uv + du).rg, width) - veinProfile(preAt(uv - du).rg, width);
    float hy = veinProfile(preAt(uv + dv).rg, width) - veinProfile(preAt(uv - dv).rg, width);
    vec2 r = vec2(vnoise(vp * 6.0), vnoise(vp * 6.0 + 4.0)) - 0.5;
    vec3 N = normalize(vec3(-vec2(hx, hy) / (2.0 * eps) * 0.09 - 0.5 * r, 1.0));

    float diff = max(dot(N, Ld), 0.0);
    float shine = pow(max(dot(reflect(-Ld, N), V), 0.0), mix(10.0, 70.0, Gloss)) * (0.3 + Gloss);
    float fres = (1.0 - N.z) * (1.0 - N.z);
    vec3 vb = mix(dark, base, diff);
    vb = mix(vb, irid(0.8 * N.x + 0.5 * N.y + 0.6 * hd + 0.05 * t) * (0.35 + 0.8 * diff),
             Iridescence * (pal == 0 ? 1.0 : 0.3));
    vec3 vcol = vb * (0.4 + 0.7 * diff) + highlight * shine + base * fres * 0.35;

    float a = smoothstep(0.0, 0.12, hd) * cov * region;
    // The shadow tubes are 30 % wider and fall only on the body.
    float shd = smoothstep(0.0, 0.5, veinProfile(preAt(uv + veinShadowUV()).rg, 1.3 * width)) *
                cov * body * 0.45;
    res = over(vec4(0.0, 0.0, 0.0, shd * (1.0 - a)), res);
    res = over(outPM(vcol, a), res);
  }

  // "Full Frame" has no outline for the rim to follow. Like the body, the rim
  // goes with a switch of Scope at once instead of with the fading blur of the
  // old outline. The tube lies on the body: outside it, where the blurs still
  // reach, it would fill the gaps between limbs.
  if (Scope >= 0.5 && body > 0.0)
    res = over(rimTube(uv, Rim_3D, dark, base, highlight, 0.8, GLORP_RIM_INSET, vn.b) * body, res);
  fragColor = safePM(vol3DPM(res, uv, Volume_3D));
}
