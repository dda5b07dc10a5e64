#version 410 core
// Debris render: the effect and its pieces into the host's framebuffer.
// Each piece is a flat or round object in a small room (perspective, tumble,
// key light, bounce light from the effect, motion blur, depth haze), behind
// the effect or, when it flies at the camera, in front of it.
// Built once per shape with DEBRIS_SHAPE defined as the shape, so a program
// runs only its own shape's code, and once more with DEBRIS_TILES defined, as
// the tile pass that lists, per block of the output, the pieces the render
// has to visit. The render is drawn over the blocks that list a piece with
// the framework's tiled vertex stage (DEBRIS_BLOCKS defined), whose output
// is i_uv.
#ifdef DEBRIS_BLOCKS
in vec2 i_uv;
#define uv i_uv
#else
in vec2 uv;
#endif
out vec4 fragColor;

uniform sampler2D fxTex;     // the effect, premultiplied
uniform sampler2D atlasTex;  // 12 x 8 tiles of 32 x 32
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D tileTex;  // the tile pass: the pieces that can touch each block
uniform vec2 tileCount;     // blocks across and up
uniform vec2 pixelUV;       // one output pixel in uv (tile pass)

uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;
#ifdef DEBRIS_SHAPE
const int mShape = DEBRIS_SHAPE;
#elif defined(DEBRIS_TILES)
uniform int mShape;  // the tile pass serves every shape
#else
#error "the render is built with DEBRIS_SHAPE defined"
#endif

const float DCAM = 2.0;  // camera distance from the performer's plane, picture heights
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);

vec3 unpm(vec4 c, vec3 d) { return c.a > 0.001 ? c.rgb / c.a : d; }

// atan that is defined everywhere and the same on every platform.
float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }

float h21(vec2 p)
{
  p = fract(p * vec2(123.34, 456.21));
  p += dot(p, p + 45.32);
  return fract(p.x * p.y);
}

vec4 atlasAt(vec2 tile, vec2 q) { return texture(atlasTex, (tile + q) / vec2(12.0, 8.0)); }

// Piece i as the camera sees it: its state, the perspective factor, centre,
// velocity and size in aspect space, and its reach: no pixel farther than
// `ext` from the centre shows the piece. The tile pass lists blocks by the
// same reach, so the two agree on which pieces a pixel can see.
struct PieceView {
  vec4 t0, t2, t3;
  float persp;
  vec2 cp, vP;
  float spd, sz0, ext;
};

PieceView viewPiece(int i, float a, vec2 C)
{
  PieceView v;
  v.t0 = texelFetch(s0Tex, ivec2(i, 0), 0);
  v.t2 = texelFetch(s2Tex, ivec2(i, 0), 0);
  v.t3 = texelFetch(s3Tex, ivec2(i, 0), 0);
  v.persp = DCAM / max(DCAM + v.t3.x, 0.35);  // nearer is bigger
  v.cp = C + (vec2(v.t0.x * a, v.t0.y) - C) * v.persp;
  v.vP = vec2(v.t0.z * a, v.t0.w) * v.persp;
  v.spd = length(v.vP);
  v.sz0 = v.t2.x * v.persp;
  v.ext = v.sz0 * (1.0 + mStretch * v.spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 +
          v.spd * lastDt * 1.5;
  return v;
}

#ifdef DEBRIS_TILES
// Whether a spark can show anywhere in the box lo..hi (aspect space). A spark
// is a streak along its travel e: with q the offset from its centre in units
// of its size (q.x along e), its cover is 0 unless -len < q.x < 0.3 len, and
// at most 0.0005 beyond |q.y| 1.126; the blur that melts it at the end of
// its life is at most 0.0005 beyond 2 sizes from the centre (0.35 x 0.85 x
// exp(-1.6 r^2)). Below 0.001 together, the render skips the piece, so the
// streak from -len to 0.3 len, 2.1 sizes wide, moved by at most the flutter,
// holds every pixel it can show.
bool sparkMeets(PieceView v, float life, vec2 lo, vec2 hi)
{
  float endB = 1.0 - smoothstep(0.0, 0.5, life);
  float sz = v.sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);
  float blurLen = v.spd * lastDt * 0.5 / max(sz, 1e-4);
  float len = 1.0 + mStretch * v.spd * 14.0 + blurLen;
  vec2 e = v.spd > 1e-4 ? v.vP / v.spd : vec2(0.0, 1.0);
  float flutter = abs(mFlutA / max(mFlutW, 0.001)) * v.persp;
  float r = 2.1 * sz * 1.001 + flutter + 1e-6;
  // Nearest point of the streak's axis to the box centre; the box is met
  // when that point is within r plus half the box's diagonal.
  vec2 mid = 0.5 * (lo + hi);
  float back = (len * 1.001 + 0.01) * sz, ahead = (0.3 * len * 1.001 + 0.01) * sz;
  vec2 onAxis = v.cp + e * clamp(dot(mid - v.cp, e), -back, ahead);
  return length(mid - onAxis) <= r + 0.5 * length(hi - lo);
}

// The tile pass: one texel per block of the output. The output is cut into
// tileCount equal blocks (ceil(side / 16) per side, so a block is at most
// 16 pixels on a side). Its four channels list the pieces 0-23, 24-47, 48-71
// and 72-95 as bits (whole numbers below 2^24 are exact in a float). A live
// piece is listed when its reach meets the block grown by two pixels, or when
// it may cast the floor shadow there (a spark: when its streak does): a dead piece shows nothing and casts
// nothing, and the shadow, a Gaussian across of deviation
// sqrt(max(sz0^2, 5e-7)), is below exp(-100) farther than ten times
// sqrt(max(2 sz0^2, 1e-6)) from the piece.
void main()
{
  vec2 block = floor(uv * tileCount);
  vec2 lo = block / tileCount - 2.0 * pixelUV;
  vec2 hi = (block + 1.0) / tileCount + 2.0 * pixelUV;
  float a = aspect;
  vec2 C = vec2(a * 0.5, 0.5);
  vec2 boxLo = vec2(lo.x * a, lo.y);
  vec2 boxHi = vec2(hi.x * a, hi.y);
  vec4 words = vec4(0.0);
  for (int i = 0; i < 96; ++i) {
    float life = texelFetch(s1Tex, ivec2(i, 0), 0).x;
    if (life <= 0.0) continue;
    PieceView view = viewPiece(i, a, C);
    float shadowReach = 10.0 * sqrt(max(2.0 * view.sz0 * view.sz0, 1e-6));
    bool shadow = life >= 0.001 && view.t0.y - DEBRIS_FLOOR_Y < 0.2 && lo.y < DEBRIS_FLOOR_BAND &&
                  abs(view.cp.x - clamp(view.cp.x, boxLo.x, boxHi.x)) <= shadowReach * 1.0001;
    bool reach = length(view.cp - clamp(view.cp, boxLo, boxHi)) <= view.ext * 1.0001 + 1e-6;
    // Sparks, unsnapped and with the usual twinkle: their streak is much
    // narrower than the reach.
    if (reach && mShape == 6 && mQuant <= 0.5 && mTwinkle >= 0.0 && mTwinkle <= 1.0)
      reach = sparkMeets(view, life, boxLo, boxHi);
    if (shadow || reach) {
      int w = i / 24;
      float bit = exp2(float(i - 24 * w));
      if (w == 0) words.x += bit;
      else if (w == 1) words.y += bit;
      else if (w == 2) words.z += bit;
      else words.w += bit;
    }
  }
  fragColor = words;
}
#else
void main()
{
  vec4 f = sceneAt(fxTex, uv);
  float a = aspect;
  vec2 P = vec2(uv.x * a, uv.y);
  vec2 C = vec2(a * 0.5, 0.5);
  vec4 front = vec4(0.0);
  vec4 back = vec4(0.0);
  vec3 glowF = vec3(0.0);
  vec3 glowB = vec3(0.0);
  float shadow = 0.0;
  bool shiny = mShape == 1 || mShape == 3 || mShape >= 8;
  // The room's light from the effect around the pixel and on the floor below
  // it, the same for every piece: lit pieces (not emissive, not droplets)
  // take both, the droplet's rim reflects the first.
  bool lit = mShape != 3 && (mShape == 4 ? mAdditive < 0.5 : mShape != 5 && mShape != 6);
  vec3 env = vec3(0.0);
  vec3 floorLight = vec3(0.0);
  if (lit || mShape == 3) {
    vec4 envS = sceneAt(fxTex, uv + vec2(0.05 / a, 0.0)) + sceneAt(fxTex, uv - vec2(0.05 / a, 0.0)) +
                sceneAt(fxTex, uv + vec2(0.0, 0.05)) + sceneAt(fxTex, uv - vec2(0.0, 0.05));
    env = unpm(envS / 4.0, vec3(0.0)) * min(envS.a / 4.0 + 0.15, 1.0);
    if (lit) floorLight = unpm(sceneAt(fxTex, vec2(uv.x, 0.04)), env);
  }

  // Only the pieces the tile pass listed for this block can reach the pixel
  // or shade its floor; they are visited in index order, as all 96 would be.
  ivec2 block = ivec2(clamp(floor(uv * tileCount), vec2(0.0), tileCount - 1.0));
  vec4 words = texelFetch(tileTex, block, 0);
  // One loop over the listed pieces of all four words: a SIMD rasteriser
  // runs a loop's body once more than its pixels need, once per loop.
  int w = 0;
  uint bits = uint(words[0]);
  for (;;) {
    while (bits == 0u && w < 3) {
      ++w;
      bits = uint(words[w]);
    }
    if (bits == 0u) break;
    int i = 24 * w + findLSB(bits);
    bits &= bits - 1u;

    PieceView view = viewPiece(i, a, C);
    vec4 t0 = view.t0;
    vec4 t2 = view.t2;
    vec4 t3 = view.t3;
    float z = t3.x;
    float persp = view.persp;
    vec2 cp = view.cp;
    vec2 vP = view.vP;
    float spd = view.spd;
    float sz0 = view.sz0;
    float ext = view.ext;
    vec2 dp0 = P - cp;

    // Soft contact shadow on the floor, before any rejection.
    float hgt = t0.y - DEBRIS_FLOOR_Y;
    bool nearFloorShadow = hgt < 0.2 && uv.y < DEBRIS_FLOOR_BAND;
    bool inReach = length(dp0) <= ext;
    if (!nearFloorShadow && !inReach) continue;
    float life = texelFetch(s1Tex, ivec2(i, 0), 0).x;
    if (nearFloorShadow) {
      // As wide as the piece and a fifth as deep, but no deeper than the
      // shadow of a piece of size 0.07: by the top of the floor band (uv.y
      // DEBRIS_FLOOR_BAND) every shadow has faded below a quarter of an 8-bit level, so a
      // big piece's shadow ends softly instead of along the band's edge.
      float squeeze = 5.0 * max(1.0, sz0 / 0.07);
      vec2 sp = vec2(P.x - cp.x, (P.y - DEBRIS_FLOOR_Y) * squeeze);
      shadow = max(shadow, exp(-dot(sp, sp) / max(2.0 * sz0 * sz0, 1e-6)) *
                               exp(-12.0 * max(hgt, 0.0)) * (life >= 0.001 ? 1.0 : 0.0) * 0.5);
    }
    if (!inReach || life <= 0.0) continue;

    vec4 t1 = texelFetch(s1Tex, ivec2(i, 0), 0);
    float age = (1.0 - life) * mLife;
    float ph = t2.y;
    float endB = 1.0 - smoothstep(0.0, 0.5, life);
    float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);

    vec2 fl = vec2(mFlutA / max(mFlutW, 0.001) * sin(mFlutW * age + ph), 0.0) * persp;
    vec2 dp = dp0 - fl;
    // One frame of shutter: squeeze along the direction of travel.
    float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
    if (spd > 1e-4 && mShape != 3 && mShape != 6) {
      vec2 e = vP / spd;
      dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
    }
    if (mQuant > 0.5) {
      float q = max(sz, 0.004);
      dp = P - (floor(cp / q) + 0.5) * q;
    }

    float ang = t1.z + (mFlutW > 0.0 ? 0.7 * sin(mFlutW * age + 1.3 * ph) : 0.0);
    float tilt = t3.z + (mFlutW > 0.0 ? 0.9 * sin(0.7 * mFlutW * age + ph) : 0.0);
    float ct = cos(tilt);
    // Seen edge-on a piece is foreshortened; leaves glide mostly face-on.
    float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
    float ca = cos(ang), sa = sin(ang);
    vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
    vec2 lf = vec2(l.x / fore, l.y);
    vec3 n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
    float dif = abs(dot(n, Lk));
    float backside = ct < 0.0 ? 0.62 : 1.0;

    vec2 tile = vec2(float(i % 12), float(i / 12));
    float m = 0.0;
    float emissive = 0.0;
    float thick = 0.0;
    vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
    vec4 c = vec4(0.0);

    if (mShape == 0) {  // blob
      float th = satan(lf.y, lf.x);
      float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
      float r = length(lf);
      m = 1.0 - smoothstep(rr - 0.06, rr, r);
      thick = smoothstep(rr - 0.12 - 0.25 * (1.0 - fore), rr - 0.04, r) * 0.35;
      c = atlasAt(tile, tuv);
    } else if (mShape == 1) {  // polygon
      float nn = 3.0 + floor(fract(0.37 * ph) * 3.0);
      float th = satan(lf.y, lf.x) + ph;
      float seg = 6.28318 / nn;
      float rp = cos(3.14159 / nn) / cos(th - seg * floor(th / seg) - 3.14159 / nn);
      float r = length(lf);
      m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
      thick = smoothstep(0.82 * rp - 0.1 - 0.35 * (1.0 - fore), 0.82 * rp - 0.02, r);
      c = atlasAt(tile, tuv);
      c.rgb += 0.3 * thick * c.a;  // the cut edge catches light
    } else if (mShape == 2) {  // leaf
      float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
      m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
      thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
      c = atlasAt(tile, tuv);
      c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
      c.rgb += vec3(0.12, 0.14, 0.05) * exp(-90.0 * lf.x * lf.x) * c.a;  // midrib
    } else if (mShape == 3) {  // droplet
      vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
      vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
      q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
      m = 1.0 - smoothstep(0.85, 1.0, length(q));
      vec3 body = unpm(atlasAt(tile, vec2(0.5)), vec3(0.6));
      vec3 nd = vec3(0.9 * q, sqrt(max(1.0 - 0.81 * dot(q, q), 0.0)));
      float fr = pow(1.0 - nd.z, 3.0);
      // Clear body, bright rim reflecting the room.
      vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
      col += 1.6 * pow(max(reflect(-Lk, nd).z, 0.0), 50.0);
      c = vec4(col, 0.85 + 0.15 * fr);
      n = nd;
      dif = 1.0;
      backside = 1.0;
    } else if (mShape == 4) {  // cloud
      float rot = age * (0.6 + 0.4 * fract(ph));
      vec2 o1 = vec2(cos(ph + rot), sin(ph + rot)) * 0.45;
      vec2 o2 = vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot)) * 0.4;
      float r = length(l);
      vec2 d1 = l - o1, d2 = l - o2;
      m = (exp(-2.2 * r * r) + 0.7 * exp(-3.0 * dot(d1, d1)) + 0.6 * exp(-3.5 * dot(d2, d2))) *
          0.32;
      // The captured effect over mid grey: un-premultiplied, the colour
      // would jump to a default where the capture's alpha runs out, and the
      // glow's alpha, which follows the colour, would draw that jump as a
      // hard line through the haze.
      vec4 cap = atlasAt(tile, clamp(0.15 * l + 0.5, 0.02, 0.98));
      c = vec4(cap.rgb + 0.5 * (1.0 - cap.a), 1.0);
      emissive = mAdditive;
    } else if (mShape == 5) {  // light point
      float r = length(l);
      float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph);
      m = (exp(-14.0 * r * r) + 0.5 * (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) +
                                       exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x))) *
          mix(1.0, tw, mTwinkle);
      c = vec4(mix(unpm(atlasAt(tile, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
      emissive = 1.0;
    } else if (mShape == 6) {  // spark
      vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
      vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
      float len = 1.0 + mStretch * spd * 14.0 + blurLen;
      float along = clamp(q.x / len, -1.0, 0.3);
      m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) *
          (1.0 - smoothstep(0.0, 0.3, q.x / len)) *
          mix(1.0, 0.7 + 0.3 * sin(30.0 * ptime + 7.0 * ph), mTwinkle);
      // Sparks cool from white through orange to red.
      float cool = smoothstep(0.0, 1.0, age / max(mLife, 0.001));
      c = vec4(mix(mix(unpm(atlasAt(tile, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8),
                       0.4) * 1.8,
                   vec3(1.0, 0.35, 0.08), 0.6 * cool),
               1.0);
      emissive = 1.0;
    } else if (mShape == 7) {  // grain
      m = 1.0 - smoothstep(0.7, 1.0, length(l));
      c = vec4(unpm(atlasAt(tile, vec2(0.5)), vec3(0.7)) * (0.8 + 0.4 * h21(vec2(float(i), 3.0))),
               1.0);
    } else {  // pixel: about 18 % of pieces blink out in each 1/15 s
      if (h21(vec2(float(i), floor(15.0 * ptime))) < 0.18) continue;
      vec2 lq = dp / sz;
      float k = max(abs(lq.x), abs(lq.y));
      m = k <= 0.7 ? 1.0 : 0.0;
      thick = k >= 0.55 ? 0.4 : 0.0;
      c = atlasAt(tile, clamp(0.5 * lq + 0.5, 0.02, 0.98));
    }

    // The room's light on lit materials.
    if (emissive < 0.5 && mShape != 3) {
      vec3 alb = unpm(c, vec3(0.5));
      float nearFloor = exp(-10.0 * max(t0.y - DEBRIS_FLOOR_Y, 0.0));
      vec3 fb = floorLight * 0.25 * nearFloor;
      vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + fb * alb;
      col = mix(col, 0.55 * col, thick);  // the side face is in shade
      if (shiny) col += 0.8 * pow(max(reflect(-Lk, n).z, 0.0), 40.0);
      c = vec4(min(col, vec3(1.0)) * c.a, c.a);
    }
    c.rgb *= 0.72 + 0.56 * fract(3.17 * ph);

    if (mShape == 4) m /= (1.0 + mExpand * (1.0 - life)) * (1.0 + mExpand * (1.0 - life));
    if (mShape == 5) m += 0.18 / (1.0 + 10.0 * dot(l, l));  // inverse-square halo

    // End of life: the edges melt into a blur, then the piece is gone.
    float blob = 0.85 * exp(-1.6 * dot(lf, lf));
    m = mix(m, min(m, blob) + 0.35 * blob, endB) * (1.0 - 0.85 * endB);

    // Far pieces are hazier and dimmer.
    float dof = clamp(0.35 * abs(z), 0.0, 0.6);
    m *= 1.0 - 0.35 * dof;
    if (z > 0.0) c.rgb *= 1.0 - clamp(0.18 * z, 0.0, 0.45);

    m *= smoothstep(0.0, 0.3, life) / (1.0 + 0.3 * blurLen);
    if (m <= 0.001) continue;

    bool isFront = z < -0.05;  // flying at the camera: in front of the body
    if (emissive > 0.0) {
      if (isFront)
        glowF += c.rgb * m * emissive;
      else
        glowB += c.rgb * m * emissive;
      c *= 1.0 - emissive;
    }
    c *= m;
    if (isFront)
      front = c + front * (1.0 - c.a);
    else
      back = c + back * (1.0 - c.a);
  }

  vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
  vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
  vec4 behind = back + gB * (1.0 - back.a);
  behind = behind + vec4(0.0, 0.0, 0.0, shadow) * (1.0 - behind.a);
  vec4 res = f + behind * (1.0 - f.a);
  vec4 infront = front + gF * (1.0 - front.a);
  vec4 o = infront + res * (1.0 - infront.a);
  o.a = clamp(o.a, 0.0, 1.0);
  fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
#endif
