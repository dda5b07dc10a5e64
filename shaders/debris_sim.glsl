#version 410 core
// Debris simulation: one step of all 96 pieces. Each of the four draws
// recomputes the whole step from the same inputs and writes one of the four
// state textures, chosen by `stage`.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;      // this frame's effect, premultiplied
uniform sampler2D s0Tex;      // position xy, velocity xy
uniform sampler2D s1Tex;      // life, gravity, angle, spin
uniform sampler2D s2Tex;      // size, phase seed, born, lifetime factor
uniform sampler2D physTex;    // rg body velocity
uniform sampler2D fieldTex;   // r mask, g small blur, b large blur, a luma
uniform sampler2D motionTex;  // r motion history (when useMotion)
uniform sampler2D s3Tex;      // depth, depth velocity, tilt, tilt speed

uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float useMotion;

uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide;
uniform float mFloor;

float h21(vec2 p)
{
  p = fract(p * vec2(123.34, 456.21));
  p += dot(p, p + 45.32);
  return fract(p.x * p.y);
}

// Gradient of the large blur, pointing into the body.
vec2 blurGradient(vec2 p)
{
  const float d = 0.004;
  return vec2(texture(fieldTex, p + vec2(d, 0.0)).b - texture(fieldTex, p - vec2(d, 0.0)).b,
              texture(fieldTex, p + vec2(0.0, d)).b - texture(fieldTex, p - vec2(0.0, d)).b);
}

void main()
{
  int i = int(gl_FragCoord.x);
  float fi = float(i);
  vec4 t0 = texelFetch(s0Tex, ivec2(i, 0), 0);
  vec4 t1 = texelFetch(s1Tex, ivec2(i, 0), 0);
  vec4 t2 = texelFetch(s2Tex, ivec2(i, 0), 0);
  vec4 t3 = texelFetch(s3Tex, ivec2(i, 0), 0);
  vec2 pos = t0.xy;
  vec2 vel = t0.zw;
  float life = t1.x, grav = t1.y, ang = t1.z, spin = t1.w;
  float size = t2.x, sd = t2.y;
  float L = t2.w > 0.1 ? t2.w : 1.0;  // a slot that never lived
  float born = 0.0;
  float z = t3.x, vz = t3.y, tilt = t3.z, tspd = t3.w;
  float a = aspect;
  float sMid = (mSizeMin + mSizeMax) * 0.5;

  if (life > 0.0) {
    // Bigger pieces are heavier for their area and fall clearly faster.
    float tau = mTau * clamp(size / max(sMid, 1e-4), 0.35, 2.8);
    // dv/dt = -grav y - v / tau solved exactly over dt: the same path at any
    // frame rate.
    float k = exp(-dt / tau);
    vec2 gv = vec2(0.0, -grav * tau);
    vec2 u = vel;
    vel = gv + (u - gv) * k;
    vel += vec2(h21(vec2(fi, seed)) - 0.5, h21(vec2(seed, fi + 5.0)) - 0.5) * mTurb *
           vec2(1.0 / a, 1.0) * sqrt(dt) * 4.0;
    pos += gv * dt + (u - gv) * tau * (1.0 - k);
    float age = (1.0 - life) * mLife;

    // The moving body, for pieces at its depth that had time to leave it.
    if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
      vec4 Fc = texture(fieldTex, pos);
      if (Fc.r > 0.5) {
        vec2 gn = blurGradient(pos);
        vec2 gP = vec2(gn.x / a, gn.y);
        if (length(gP) > 1e-6) {
          vec2 n = -gP / length(gP);
          vec2 vP = vec2(vel.x * a, vel.y);
          vec2 bP = texture(physTex, pos).rg * 1.6;
          bP.x *= a;
          vec2 vr = vP - bP;
          float vn = dot(vr, n);
          if (vn < 0.0) {
            vec2 vt = vr - vn * n;
            float r = mRest * mCollide;
            float f = mFric * mCollide;
            vr = -r * vn * n + vt * (1.0 - f);
            spin += (vt.x * n.y - vt.y * n.x) * 40.0 * f;  // grazing hits tumble
            tspd += abs(vn) * 6.0 * f;
            vec2 nv = bP + vr;
            vel = vec2(nv.x / a, nv.y);
          }
          float pen = max((Fc.g - 0.5) * 0.03, 0.0) + 0.004;
          pos += vec2(n.x / a, n.y) * pen * mCollide;
        }
      }
    }

    // Floor.
    if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
      float fy = DEBRIS_FLOOR_Y + 0.5 * size;
      if (pos.y < fy) {
        pos.y = fy;
        if (vel.y < 0.0) {
          vel.y = -vel.y * mRest;
          if (vel.y < 0.06) vel.y = 0.0;  // settled
          vel.x *= 1.0 - 0.7 * mFric;
          spin *= 0.4;
          tspd *= 0.3;
        }
        vel.x *= exp(-6.0 * dt * mFric);
        tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);  // lie down flat
      }
    }

    // Side walls.
    if (mCollide > 0.0) {
      if (pos.x < 0.0 && vel.x < 0.0) {
        pos.x = 0.0;
        vel.x = -vel.x * mRest;
      }
      if (pos.x > 1.0 && vel.x > 0.0) {
        pos.x = 1.0;
        vel.x = -vel.x * mRest;
      }
    }

    vz *= k;
    z = clamp(z + vz * dt, -1.1, 3.0);
    ang += spin * dt;
    spin *= exp(-dt / 1.5);
    tilt += tspd * dt;
    tspd *= exp(-dt / 2.0);
    life -= dt / (mLife * L);
    if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) life = 0.0;
  } else if (h21(vec2(fi, seed)) < min(amount * 0.6 * mSpawn, 0.95)) {
    // Birth on a moving edge of the body, where the effect is visibly drawn.
    for (int kk = 0; kk < 24; ++kk) {
      float fk = float(kk);
      vec2 c = vec2(h21(vec2(1.37 * fi + fk, 1.1 * seed)),
                    h21(vec2(2.11 * fk + fi, 1.7 * seed + 3.0)));
      vec2 bv = texture(physTex, c).rg * 1.6;
      float spd = length(vec2(bv.x * a, bv.y));
      float e = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;
      float moving = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
      if (e < 0.35 || moving < 0.3 || sceneAt(fxTex, c).a < 0.6) continue;
      vec2 gn = blurGradient(c);
      vec2 nout = length(gn) > 1e-5 ? -gn / length(gn) : vec2(0.0);
      bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
      if (spd < 0.15 && !drip) continue;
      // Independent of the candidate: on a frame a piece takes drips or none.
      if (drip && h21(vec2(fi + 3.0, 2.3 * seed)) > 0.25) continue;

      vec4 hh = vec4(h21(vec2(fi, seed + 7.0)), h21(vec2(fi + 9.0, seed)),
                     h21(vec2(seed, 3.0 * fi)), h21(vec2(0.7 * seed, fi + 11.0)));
      float s = smoothstep(0.15, 1.2, spd);  // gentle to violent
      pos = c;
      z = 0.0;
      life = 1.0;
      ang = 0.0;
      tilt = 0.0;
      born = 1.0;
      if (drip) {
        vel = vec2(0.0, -0.05);
        vz = 0.0;
      } else {
        vel = bv * mInherit * inertia +
              nout * mPop * (0.6 + 0.8 * hh.z) * (0.5 + s) * vec2(1.0 / a, 1.0) * inertia +
              vec2(hh.x - 0.5, hh.y - 0.5) * vec2(0.14 / a, 0.14) * (0.5 + s);
        // Some fly at the camera, some away.
        vz = (hh.w - 0.5) * 2.0 * (1.8 * mPop + 0.15) * (0.4 + s) * inertia;
      }
      grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
      spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + s);
      tspd = (hh.z - 0.5) * 2.0 * (1.2 * mSpin + 0.4) * (0.4 + s);
      float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
      size = mix(sMid, target, s * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
      size *= exp((hh.w - 0.5) * 1.9);  // wide log-normal: tiny bits, a few big chunks
      size = clamp(size, 0.4 * mSizeMin, 2.0 * mSizeMax);
      float M = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
      if (!drip) {
        // Light pieces are flung harder, heavy ones lag.
        vec2 B = bv * mInherit * inertia;
        vel = (vel - B) / sqrt(M) + B * (0.7 + 0.6 * fract(5.3 * hh.y));
      }
      L = 0.6 + 0.8 * fract(7.31 * hh.x + hh.w);
      sd = 97.0 * hh.x;
      break;
    }
  }

  int st = int(stage + 0.5);
  if (st == 0)
    fragColor = vec4(pos, vel);
  else if (st == 1)
    fragColor = vec4(max(life, 0.0), grav, ang, spin);
  else if (st == 2)
    fragColor = vec4(size, sd, born, L);
  else
    fragColor = vec4(z, vz, tilt, tspd);
}
