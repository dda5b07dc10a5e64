
// ---------------------------------------------------------------- QivFX common
// The shared library of every effect program. It comes after the
// kit header (resolution, time, inputTexture, fragColor, ...), the parameter
// uniforms (Scope, Mask_Source, Luma_Key, Inertia, ...) and the preamble, and
// passes through the safe-math rewrite like the effect's own text.

// >>uniforms
// Each sampler's texture unit is the framework's (framework/SamplerUnits.h).
uniform vec2 maxUV;             // visible image extent in input-texture coordinates
uniform sampler2D maskField;    // r mask, g small blur, b large blur, a luma
uniform vec2 fieldTexel;        // one mask-field texel in uv
uniform float beatClock;        // host bars elapsed, fractional
uniform sampler2D motionField;  // r history, g raw motion, b luma
uniform sampler2D physField;    // rg body velocity, ba inertial displacement
uniform sampler2D bodyInertiaField;  // the displacement's body-weighted sums
uniform sampler2D stateTex;     // the effect's memory
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;     // past frames, newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;       // the pre-pass result
uniform vec2 preTexel;
uniform sampler2D staticTex;    // the static layer, of the working size

const float PI = 3.14159265359;
const float TAU = 6.28318530718;

// >>aspect
// Aspect space (P space): x times width / height, the picture is 1 unit high.
#define ASPECT (resolution.x / max(resolution.y, 1.0))
#define PX (1.0 / max(resolution.y, 1.0))

vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT, uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT, P.y); }

mat2 rot2(float a)
{
  float c = cos(a);
  float s = sin(a);
  // Column-major: x' = c x - s y, y' = s x + c y.
  return mat2(c, s, -s, c);
}

// >>access
// Every accessor clamps its coordinate to the picture, so reads outside it
// repeat the border.
vec4 field(vec2 uv) { return texture(maskField, clamp(uv, 0.0, 1.0)); }
vec4 motionAt(vec2 uv) { return texture(motionField, clamp(uv, 0.0, 1.0)); }
vec4 stateAt(vec2 uv) { return texture(stateTex, clamp(uv, 0.0, 1.0)); }
vec4 preAt(vec2 uv) { return texture(preTex, clamp(uv, 0.0, 1.0)); }
vec2 staticAt(vec2 uv) { return texture(staticTex, clamp(uv, 0.0, 1.0)).rg; }

// The texel under uv, unfiltered. Clamping the product before the conversion
// gives the same index as truncating and then clamping, without converting
// an out-of-range float to int.
ivec2 _cellIndex(vec2 uv, ivec2 size)
{
  return ivec2(clamp(uv * vec2(size), vec2(0.0), vec2(size - ivec2(1))));
}
vec4 stateCell(vec2 uv)
{
  return texelFetch(stateTex, _cellIndex(uv, textureSize(stateTex, 0)), 0);
}
vec4 preCell(vec2 uv)
{
  return texelFetch(preTex, _cellIndex(uv, textureSize(preTex, 0)), 0);
}

vec4 echoAt(int i, vec2 uv)
{
  vec2 q = clamp(uv, 0.0, 1.0);
  if (i == 0) return texture(echoTex0, q);
  if (i == 1) return texture(echoTex1, q);
  if (i == 2) return texture(echoTex2, q);
  return texture(echoTex3, q);
}

// >>hashes
// Arithmetic hashes (no sine, no texture), all in 32-bit float.
float hash11(float p)
{
  p = fract(p * 0.1031);
  p *= p + 33.33;
  p *= p + p;
  return fract(p);
}

float hash21(vec2 p)
{
  vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p)
{
  vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
  q += dot(q, q.yzx + 33.33);
  return fract(vec2((q.x + q.y) * q.z, (q.x + q.z) * q.y));
}

vec3 hash32(vec2 p)
{
  vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
  q += dot(q, q.yxz + 33.33);  // y, x, z here, unlike hash22
  return fract(vec3((q.x + q.y) * q.z, (q.x + q.z) * q.y, (q.y + q.z) * q.x));
}

// >>noise
// 2D value noise in [0, 1).
float vnoise(vec2 p)
{
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = hash21(i);
  float b = hash21(i + vec2(1.0, 0.0));
  float c = hash21(i + vec2(0.0, 1.0));
  float d = hash21(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// 3D simplex noise (Ian McEwan, Ashima Arts), in about [-1, 1].
vec3 _m289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
// The permutation polynomial ((34 x + 1) x) mod 289.
vec4 _perm(vec4 x) { return _m289(((x * 34.0) + 1.0) * x); }
// First-order Taylor approximation of the inverse square root of r near r = 0.7.
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise(vec3 v)
{
  const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);  // unskew, skew

  // The simplex cell of v and the offset from its first corner.
  vec3 i = floor(v + dot(v, C.yyy));
  vec3 x0 = v - i + dot(i, C.xxx);

  // The other three corners, ordered by the magnitudes of x0's components.
  vec3 g = step(x0.yzx, x0.xyz);
  vec3 l = 1.0 - g;
  vec3 i1 = min(g.xyz, l.zxy);
  vec3 i2 = max(g.xyz, l.zxy);
  vec3 x1 = x0 - i1 + C.xxx;
  vec3 x2 = x0 - i2 + C.yyy;  // 2 x 1/6
  vec3 x3 = x0 - 0.5;         // 3 x 1/6 - 1

  // Hash the four corners: the permutation applied along z, then y, then x.
  i = _m289(i);
  vec4 p = _perm(_perm(_perm(i.z + vec4(0.0, i1.z, i2.z, 1.0)) + i.y +
                       vec4(0.0, i1.y, i2.y, 1.0)) +
                 i.x + vec4(0.0, i1.x, i2.x, 1.0));

  // Gradients: 7 x 7 points over a square, folded onto an octahedron.
  float n_ = 0.142857142857;  // 1 / 7
  vec3 ns = n_ * vec3(2.0, 0.5, 1.0) - vec3(0.0, 1.0, 0.0);
  vec4 j = p - 49.0 * floor(p * ns.z * ns.z);  // p mod 49
  vec4 gx_ = floor(j * ns.z);
  vec4 gy_ = floor(j - 7.0 * gx_);  // j mod 7
  vec4 gx = gx_ * ns.x + ns.yyyy;
  vec4 gy = gy_ * ns.x + ns.yyyy;
  vec4 h = 1.0 - abs(gx) - abs(gy);

  vec4 b0 = vec4(gx.xy, gy.xy);
  vec4 b1 = vec4(gx.zw, gy.zw);
  vec4 s0 = floor(b0) * 2.0 + 1.0;
  vec4 s1 = floor(b1) * 2.0 + 1.0;
  vec4 sh = -step(h, vec4(0.0));
  vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
  vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

  vec3 g0 = vec3(a0.xy, h.x);
  vec3 g1 = vec3(a0.zw, h.y);
  vec3 g2 = vec3(a1.xy, h.z);
  vec3 g3 = vec3(a1.zw, h.w);

  // Each gradient's length is normalised on its dot product with the offset:
  // one multiply a corner instead of three.
  vec4 norm = _tis(vec4(dot(g0, g0), dot(g1, g1), dot(g2, g2), dot(g3, g3)));

  // Radial kernel max(0.6 - |d|^2, 0)^4 around each corner.
  vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
  m = m * m;
  return 42.0 * dot(m * m, norm * vec4(dot(g0, x0), dot(g1, x1), dot(g2, x2), dot(g3, x3)));
}

// 5 octaves of value noise, in [0, 1).
float fbm2(vec2 p)
{
  float sum = 0.0;
  float amp = 0.5;
  for (int o = 0; o < 5; ++o) {
    sum += amp * vnoise(p);
    p = (rot2(0.5) * p) * 2.03 + 11.7;
    amp *= 0.5;
  }
  return sum / 0.96875;
}

// 4 octaves of simplex noise, mapped to about [0, 1].
float fbm3(vec3 p)
{
  float sum = 0.0;
  float amp = 0.5;
  for (int o = 0; o < 4; ++o) {
    sum += amp * snoise(p);
    p = p * 2.02 + vec3(5.1, 1.7, 9.3);
    amp *= 0.5;
  }
  return 0.5 + 0.5 * sum / 0.9375;
}

// >>colour
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// The input, premultiplied, read inside the visible image.
vec4 srcPM(vec2 uv) { return texture(inputTexture, clamp(uv, 0.0, 1.0) * maxUV); }

vec3 srcRGB(vec2 uv)
{
  vec4 c = srcPM(uv);
  return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

// The person mask at full resolution.
float maskAt(vec2 uv)
{
  if (Scope < 0.5) return 1.0;  // "Full Frame"
  vec4 c = srcPM(uv);
  int m = int(Mask_Source + 0.5);
  if (m == 1) {  // "Luma Key"
    vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
    return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(s)) * (c.a >= 1e-4 ? 1.0 : 0.0);
  }
  return c.a;  // "Alpha (QivAlpha)"
}

// The person mask with its outline antialiased: a tent over 3 x 3 pixels of
// the target (four filtered reads half a pixel off the centre), so that a hard
// key gets a ramp of about 2 pixels centred on its edge and the body does not
// grow.
float maskSoft(vec2 uv)
{
  vec2 o = 0.5 / resolution;
  return 0.25 * (maskAt(uv + vec2(-o.x, -o.y)) + maskAt(uv + vec2(o.x, -o.y)) +
                 maskAt(uv + vec2(-o.x, o.y)) + maskAt(uv + vec2(o.x, o.y)));
}

vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
  float s = clamp(t, 0.0, 1.0) * 3.0;
  if (s < 1.0) return mix(a, b, s);
  if (s < 2.0) return mix(b, c, s - 1.0);
  return mix(c, d, s - 2.0);
}

// 0xRRGGBB to (RR, GG, BB) / 255.
vec3 hex(int h)
{
  return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0;
}

// Gradient of mask-field channel ch (0 = r ... 3 = a) in uv units; it points
// towards the inside of the person.
vec2 fieldGrad(vec2 uv, int ch)
{
  vec2 e = 1.5 * fieldTexel;
  vec4 dx = field(uv + vec2(e.x, 0.0)) - field(uv - vec2(e.x, 0.0));
  vec4 dy = field(uv + vec2(0.0, e.y)) - field(uv - vec2(0.0, e.y));
  return vec2(dx[ch] / (2.0 * e.x), dy[ch] / (2.0 * e.y));
}

// >>compositing
vec4 outPM(vec3 c, float a)
{
  a = clamp(a, 0.0, 1.0);
  return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// The final guard of every effect. The non-finite test looks at the exponent
// bits: compilers that assume finite maths may fold isnan and isinf away.
vec4 safePM(vec4 c)
{
  uvec4 expo = (floatBitsToUint(c) >> 23u) & 255u;
  if (any(equal(expo, uvec4(255u)))) return vec4(0.0);
  c = clamp(c, 0.0, 1.0);
  return vec4(min(c.rgb, vec3(c.a)), c.a);
}

vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// >>volume
// Volume from the keyed silhouette: the blurred mask as an inflated height
// field with fine relief from the luma. A flat input keeps its look.
// The field at uv and its differences across 2 texels (+ minus - neighbour):
// body height 0.65 b + 0.35 g, the mask r, and the luma a, which counts only
// inside the mask.
struct _FieldRelief {
  vec4 F;
  vec2 body;
  vec2 mask;
  vec2 luma;
};

_FieldRelief _fieldRelief(vec2 uv)
{
  vec2 e = 2.0 * fieldTexel;
  _FieldRelief r;
  r.F = field(uv);
  vec4 Fx1 = field(uv + vec2(e.x, 0.0));
  vec4 Fx0 = field(uv - vec2(e.x, 0.0));
  vec4 Fy1 = field(uv + vec2(0.0, e.y));
  vec4 Fy0 = field(uv - vec2(0.0, e.y));
  r.body = vec2((0.65 * Fx1.b + 0.35 * Fx1.g) - (0.65 * Fx0.b + 0.35 * Fx0.g),
                (0.65 * Fy1.b + 0.35 * Fy1.g) - (0.65 * Fy0.b + 0.35 * Fy0.g));
  r.mask = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
  r.luma = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a) * (r.F.r >= 0.2 ? 1.0 : 0.0);
  return r;
}

vec3 vol3D(vec3 col, vec2 uv, float amt)
{
  if (amt <= 0.001) return col;
  _FieldRelief g = _fieldRelief(uv);
  vec4 F = g.F;
  vec3 N = normalize(vec3(-(7.0 * g.body + 1.2 * g.mask + 1.8 * g.luma), 1.0));

  vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
  vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
  // What a flat surface would get, so that flat stays unchanged.
  float flatD = 0.3 + Ld.z;
  float flatS = pow(H.z, 40.0);

  float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
  float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
  float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
  float ao = 1.0 - F.b >= 0.02 ? 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b) : 1.0;

  vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + spc * 0.55;
  return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
  vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0);
  return vec4(vol3D(c, uv, amt) * pm.a, pm.a);
}

// >>rim
// A straight edge blurred by a Gaussian of sigma s reads about
// L(1.702 d / s) at depth d below it, L the logistic function (within 0.01 of
// the normal distribution); its inverse gives the depth back.
float _edgeLevel(float x) { return 1.0 / (1.0 + exp(-1.702 * x)); }
float _edgeDepth(float level)
{
  float p = clamp(level, 0.001, 0.999);
  return log(p / (1.0 - p)) / 1.702;
}

// Depth below the outline in field texels, negative outside: from the small
// blur (sigma 2) where it lies between its ends and the large blur (sigma 12)
// past them. The small blur places the outline of a limb however thin; the
// large blur alone cannot, a limb thinner than about twice its sigma never
// reaches its middle level. x the small blur's depth, y the large's, z the
// share of the large one.
vec3 _rimDepths(vec2 gb)
{
  float ds = 2.0 * _edgeDepth(gb.x);
  float dl = 12.0 * _edgeDepth(gb.y);
  float t = gb.x >= 0.5 ? (dl > ds ? clamp((gb.x - 0.9) / 0.09, 0.0, 1.0) : 0.0)
                        : (dl < ds ? clamp((0.1 - gb.x) / 0.09, 0.0, 1.0) : 0.0);
  return vec3(ds, dl, t);
}
float _rimDepth(vec2 gb)
{
  vec3 d = _rimDepths(gb);
  return mix(d.x, d.y, d.z);
}

// The rim tube for a given lump term nz: a rounded tube along the outline,
// premultiplied. Its level, width and profile are those of the large blur's
// iso-line cb on a straight edge: the blur a straight edge would have at this
// depth, so on a wide body it lies where that line did. Where the body is
// thin the depths are compressed, so the tube's inner side stays within
// RIM_FILL of the way to the middle: a probe as deep as the tube reaches, over
// RIM_FILL, finds the far side (for a limb of half thickness T the depth there
// is 2 T - the probe's depth). Effects with a lump term of their own call it
// directly; the tube is not clipped to the body.
const float RIM_FILL = 0.6;

vec4 rimTubeLumps(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset,
                  float nz)
{
  float hw = FX_RIM_HALF_WIDTH + FX_RIM_HALF_WIDTH_PER_WIDTH * width;  // half width, blur units
  float cb = FX_RIM_CENTRE + FX_RIM_CENTRE_PER_INSET * inset;           // centre level
  vec2 gb = field(uv).gb;
  vec3 depths = _rimDepths(gb);
  float d = mix(depths.x, depths.y, depths.z);
  // A compressed tube lies inside the uncompressed one.
  if (1.0 - abs(_edgeLevel(d / 12.0) - cb) / hw + nz <= 0.0) return vec4(0.0);

  vec2 e = 1.5 * fieldTexel;
  vec2 x1 = field(uv + vec2(e.x, 0.0)).gb, x0 = field(uv - vec2(e.x, 0.0)).gb;
  vec2 y1 = field(uv + vec2(0.0, e.y)).gb, y0 = field(uv - vec2(0.0, e.y)).gb;
  // The depth's slope per texel, from the blurs' differences over 3 texels.
  vec2 p = clamp(gb, 0.001, 0.999);
  vec2 slope = mix(vec2(x1.x - x0.x, y1.x - y0.x) * (2.0 / (5.106 * p.x * (1.0 - p.x))),
                   vec2(x1.y - x0.y, y1.y - y0.y) * (12.0 / (5.106 * p.y * (1.0 - p.y))),
                   depths.z);

  // The thickness: the probe goes inwards from here to the depth the tube
  // needs (with lumps of half its width), over RIM_FILL. On a ridge, where
  // the depth has no slope, this is the middle already.
  float reach = 12.0 * _edgeDepth(cb + 1.5 * hw) / RIM_FILL;
  float s = max(reach - d, 0.0);
  float steep = length(slope);
  vec2 inwards = steep > 1e-6 ? slope / steep : vec2(0.0);
  float dp = _rimDepth(field(uv + inwards * s * fieldTexel).gb);
  float thick = mix(d, 0.5 * (d + s + dp), clamp((steep - 0.1) / 0.3, 0.0, 1.0));
  float k = clamp(thick / reach, 0.08, 1.0);

  float sc = 1.0 / (12.0 * k);
  float level = _edgeLevel(d * sc);
  float w = 1.0 - abs(level - cb) / hw + nz;
  if (w <= 0.0) return vec4(0.0);
  // The change of |level - cb| over 3 texels.
  vec2 wxy = sign(level - cb) * 5.106 * level * (1.0 - level) * sc * slope;

  float prof = sqrt(clamp(w, 0.0, 1.0));
  vec3 N = normalize(vec3(wxy / hw * 5.0 / max(prof, 0.2) + vec2(nz, nz) * 0.6, 1.0));

  vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
  float df = max(dot(N, Ld), 0.0);
  float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
  float fr = (1.0 - N.z) * (1.0 - N.z);

  vec3 colour = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
  float al = smoothstep(0.0, 0.15, w);
  return vec4(colour * al, al);
}

// The rim tube with lumps drifting on the clock.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset,
              float lumpy)
{
  if (width <= 0.001) return vec4(0.0);
  vec2 pp = uv * vec2(resolution.x / max(resolution.y, 1.0), 1.0);
  float nz = (fbm2(pp * 7.0 + vec2(0.0, time * 0.1)) - 0.5) * lumpy * 1.2;
  vec4 tube = rimTubeLumps(uv, width, c0, c1, hi, gloss, inset, nz);
  return tube.a > 0.0 ? tube * maskSoft(uv) : tube;
}

// ---------------------------------------------------------------- end common

// >>physics
vec2 bodyVel(vec2 uv) { return texture(physField, clamp(uv, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 uv) { return texture(physField, clamp(uv, 0.0, 1.0)).ba; }
// Body velocity in aspect units per second.
vec2 bodyVelP(vec2 uv)
{
  vec2 v = bodyVel(uv) * 1.6;
  return vec2(v.x * ASPECT, v.y);
}
// The spring's lag or overshoot in aspect units, scaled by Inertia.
vec2 inertiaP(vec2 uv)
{
  vec2 d = inertiaD(uv);
  return vec2(d.x * ASPECT, d.y) * Inertia;
}
// The spring's displacement averaged over the body around uv, in uv: what
// the body carries as one piece (a Gaussian of 0.3 picture heights), so a
// pattern that follows it moves without tearing where the per-texel flow is
// noisy. Where little body lies around (under 2 % of the Gaussian) it fades.
vec2 bodyInertiaD(vec2 uv)
{
  vec4 s = texture(bodyInertiaField, clamp(uv, 0.0, 1.0));
  return s.rg / max(max(s.b, 0.02 * s.a), 1e-8);
}
// The same in aspect units, scaled by Inertia.
vec2 bodyInertiaP(vec2 uv)
{
  vec2 d = bodyInertiaD(uv);
  return vec2(d.x * ASPECT, d.y) * Inertia;
}

// >>make3d
// Studio 3D: the flat effect as a lit, rounded figure with a rim of
// its own material and a drop shadow. Premultiplied in and out.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
  _FieldRelief geo = _fieldRelief(uv);
  vec4 F = geo.F;
  vec3 N = normalize(vec3(-(7.5 * geo.body + 2.2 * geo.luma) * relief, 1.0));

  vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
  float cm = max(c.r, max(c.g, c.b));
  vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

  // The key light swings with the body, so reflections slide as on a turning
  // object.
  vec2 bv = bodyVel(uv) * 1.6;
  vec3 V = vec3(0.0, 0.0, 1.0);
  vec3 Lk = normalize(vec3(-0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62));
  vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
  vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));

  float dk = max(dot(N, Lk), 0.0);
  float df = max(dot(N, Lf), 0.0);
  float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
  float fres = pow(1.0 - max(N.z, 0.0), 2.5);
  vec3 Hk = normalize(Lk + V);
  float coat = pow(max(dot(N, Hk), 0.0), 110.0);
  float broad = pow(max(dot(N, Hk), 0.0), 14.0);

  float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

  vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao +
             vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad) +
             mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
  lit = 1.0 - exp(-1.7 * lit);          // filmic: nothing clips
  lit = mix(vec3(luma(lit)), lit, 1.18);  // 18 % away from grey
  vec4 r = vec4(mix(c, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

  // The rim takes the effect's own colour, or the input's just inside the
  // outline where the effect is transparent.
  vec2 g = fieldGrad(uv, 2);
  vec2 inw = length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
  vec4 s4 = srcPM(uv + inw);
  vec3 tint = fx.a > 0.25 ? c : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));
  vec4 rim = rimTube3(uv, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
  vec4 res = over(rim, r);

  // A soft drop shadow from the large blur up and to the left, and a tight
  // contact shadow.
  float sh = 0.55 * smoothstep(0.05, 0.55, field(uv + vec2(-0.02, 0.032)).b) +
             0.35 * smoothstep(0.3, 0.6, field(uv + vec2(-0.004, 0.006)).b);
  return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}

// >>hud
// A premultiplied hud over a straight colour col with coverage alpha.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
  float na = hud.a + alpha * (1.0 - hud.a);
  if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
  alpha = na;
}

// >>brand
// Text lines and a logo. Nothing in this system binds these uniforms: they
// stay zero, every function below gives no coverage and brandScreen passes
// its colour through.
uniform sampler2D brandTex;   // one text line per row, coverage in r
uniform vec4 brandRow[16];    // x used u width, y top v, z bottom v, w width in line heights
uniform int brandLines;
uniform sampler2D brandLogo;  // premultiplied, mipmapped
uniform vec4 brandLogoInfo;   // x loaded, y aspect, z placement, w opacity
uniform vec4 brandLogoPos;    // xy offset, z size, w reference height

float brandW(int k) { return (k >= 0 && k < brandLines) ? brandRow[k].w : 0.0; }

// Coverage of line k at q, in line heights from its bottom-left corner. The
// text texture has no mipmaps; level 0 is read explicitly because callers
// branch per pixel.
float brandInk(int k, vec2 q)
{
  if (k < 0 || k >= brandLines) return 0.0;
  vec4 row = brandRow[k];
  if (q.x < 0.0 || q.x > row.w || q.y < 0.0 || q.y > 1.0) return 0.0;
  vec2 t = vec2(q.x / max(row.w, 1e-4) * row.x, mix(row.z, row.y, q.y));
  return textureLod(brandTex, t, 0.0).r;
}

float brandText(int k, vec2 P, vec2 org, float h) { return brandInk(k, (P - org) / h); }
float brandL(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org, h); }
float brandR(int k, vec2 P, vec2 org, float h)
{
  return brandText(k, P, org - vec2(brandW(k) * h, 0.0), h);
}
float brandC(int k, vec2 P, vec2 org, float h)
{
  return brandText(k, P, org - vec2(0.5 * brandW(k) * h, 0.0), h);
}
float brandLB(int k, vec2 P, vec2 org, float h, float b)
{
  float v = brandL(k, P, org, h);
  if (b > 0.0) v = max(v, brandL(k, P, org + vec2(b * 0.075 * h, 0.0), h));
  return v;
}
float brandRB(int k, vec2 P, vec2 org, float h, float b)
{
  float v = brandR(k, P, org, h);
  if (b > 0.0) v = max(v, brandR(k, P, org - vec2(b * 0.075 * h, 0.0), h));
  return v;
}

bool brandHasLogo() { return brandLogoInfo.x > 0.5; }
bool brandWithText() { return brandHasLogo() && int(floor(brandLogoInfo.z + 0.5)) == 1; }
float brandLogoAsp() { return max(brandLogoInfo.y, 0.05); }

// The mip level is explicit: the logo is drawn inside per-pixel branches,
// where implicit derivatives are undefined on some drivers.
vec4 brandLogoPML(vec2 q, float lod)
{
  if (!brandHasLogo() || q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0) return vec4(0.0);
  return textureLod(brandLogo, vec2(q.x, 1.0 - q.y), lod) * brandLogoInfo.w;
}
vec4 brandLogoPM(vec2 q) { return brandLogoPML(q, 0.0); }

float brandLogoLod(float h)
{
  return max(0.0, log2(max(brandLogoPos.w, 1.0) / max(h * resolution.y, 1.0)));
}

// The logo box of height h with its bottom-left corner at org.
vec4 brandLogoAt(vec2 P, vec2 org, float h)
{
  vec2 q = (P - org) / vec2(h * brandLogoAsp(), h);
  return brandLogoPML(q, brandLogoLod(h));
}

float brandLogoGap(float h)
{
  return brandWithText() ? h * 1.25 * brandLogoPos.z * brandLogoAsp() + 0.35 * h : 0.0;
}

vec4 brandLogoBeside(vec2 P, vec2 textOrg, float h)
{
  if (!brandWithText()) return vec4(0.0);
  float lh = 1.25 * h * brandLogoPos.z;
  vec2 org = textOrg + vec2(-brandLogoGap(h), 0.5 * (h - lh)) + brandLogoPos.xy * 3.0 * h;
  return brandLogoAt(P, org, lh);
}

vec4 brandLogoAfter(vec2 P, vec2 textOrg, float h, float textW)
{
  if (!brandWithText()) return vec4(0.0);
  float lh = 1.25 * h * brandLogoPos.z;
  vec2 org = textOrg + vec2(textW + 0.35 * h, 0.5 * (h - lh)) + brandLogoPos.xy * 3.0 * h;
  return brandLogoAt(P, org, lh);
}

// A screen-anchored logo over the finished picture c.
vec4 brandScreen(vec4 c, vec2 uv)
{
  int pl = int(floor(brandLogoInfo.z + 0.5));
  if (!brandHasLogo() || pl < 2) return c;
  float h = 0.16 * brandLogoPos.z;
  float w = h * brandLogoAsp();
  if (w > 0.92 * ASPECT) {
    float k = 0.92 * ASPECT / w;
    w *= k;
    h *= k;
  }
  const float m = 0.045;
  vec2 org;
  if (pl == 2) org = vec2(m, 1.0 - m - h);
  else if (pl == 3) org = vec2(ASPECT - m - w, 1.0 - m - h);
  else if (pl == 4) org = vec2(m, m);
  else if (pl == 5) org = vec2(ASPECT - m - w, m);
  else org = vec2(0.5 * (ASPECT - w), 0.5 * (1.0 - h));
  org += brandLogoPos.xy * vec2(ASPECT, 1.0);
  vec4 logo = brandLogoPML((toP(uv) - org) / vec2(w, h), brandLogoLod(h));
  return logo + c * (1.0 - logo.a);
}
