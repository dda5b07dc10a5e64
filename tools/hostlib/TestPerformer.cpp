#include "tools/hostlib/TestPerformer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fxhost {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
  double x = 0.0, y = 0.0;
};
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double Length(Vec2 a) { return std::sqrt(Dot(a, a)); }
Vec2 Normalized(Vec2 a) {
  const double l = Length(a);
  return l > 0.0 ? a * (1.0 / l) : Vec2{0.0, 1.0};
}
double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
double SmoothStep01(double u) {
  u = Clamp01(u);
  return u * u * (3.0 - 2.0 * u);
}
double Deg(double degrees) { return degrees * kPi / 180.0; }

// ---------------------------------------------------------------------------
// The body, in body space: x to the performer's... to the image's right, y up,
// the unit is the body's height, the origin on the floor below the rest pose's
// pelvis.
// ---------------------------------------------------------------------------
constexpr double kPelvisY = 0.50;
constexpr double kHipHalfWidth = 0.058, kHipDrop = 0.01;
constexpr double kThigh = 0.223, kShin = 0.214, kThighR = 0.056, kShinR = 0.043;
constexpr double kAnkleX = 0.078, kAnkleY = 0.055;
constexpr double kFootDX = 0.045, kFootDY = -0.025, kFootR = 0.027;
constexpr double kShoulderX = 0.118, kShoulderY = 0.265;  // relative to pelvis
constexpr double kUpperArm = 0.165, kForearm = 0.150, kHand = 0.050;
constexpr double kUpperArmR = 0.036, kForearmR = 0.029, kHandR = 0.030;
constexpr double kStaticArmAngle = 14.0, kStaticForearmBend = -4.0;  // degrees
constexpr double kSwingRestAngle = 14.0, kSwingPeakAngle = 100.0;
constexpr double kSwingRestBend = -4.0, kSwingPeakBend = 36.0;
constexpr double kSwingPeriod = 1.0;  // seconds per out-and-back swing
constexpr double kStepLift = 0.045, kStepDip = 0.015;

// Framing.
constexpr double kFrameBodyFraction = 0.80;  // body height / frame height
constexpr double kFloorFraction = 0.92;      // soles, from the top
constexpr double kReachHalfWidth = 0.50;     // the loop's horizontal half-range, with margin

struct Pose {
  Vec2 pelvis;  // hip centre
  double armAngle = kSwingRestAngle;
  double armBend = kSwingRestBend;
  Vec2 ankle[2];  // [0] image-left leg, [1] image-right leg
};

struct Phase {
  PerformerPhase phase;
  double start, end, progress;
};

Phase PhaseOf(double loopTime) {
  if (loopTime < kPerformerSwingEnd) {
    return {PerformerPhase::Swing, 0.0, kPerformerSwingEnd, loopTime / kPerformerSwingEnd};
  }
  if (loopTime < kPerformerStepEnd) {
    return {PerformerPhase::Step, kPerformerSwingEnd, kPerformerStepEnd,
            (loopTime - kPerformerSwingEnd) / (kPerformerStepEnd - kPerformerSwingEnd)};
  }
  if (loopTime < kPerformerPauseEnd) {
    return {PerformerPhase::Pause, kPerformerStepEnd, kPerformerPauseEnd,
            (loopTime - kPerformerStepEnd) / (kPerformerPauseEnd - kPerformerStepEnd)};
  }
  return {PerformerPhase::Return, kPerformerPauseEnd, kPerformerLoopSeconds,
          (loopTime - kPerformerPauseEnd) / (kPerformerLoopSeconds - kPerformerPauseEnd)};
}

// A side step of kPerformerStepBodyHeights from startX in direction dir (-1
// left, +1 right), at progress u in [0, 1]. The foot on the side of the step
// leads, the other follows; the pelvis glides and dips.
void StepPose(double u, double startX, int dir, Pose* pose) {
  const double d = kPerformerStepBodyHeights * dir;
  pose->pelvis = {startX + d * SmoothStep01(u), kPelvisY - kStepDip * std::sin(kPi * u)};
  const int lead = dir < 0 ? 0 : 1;
  const double leadU = Clamp01(u / 0.6), trailU = Clamp01((u - 0.4) / 0.6);
  for (int leg = 0; leg < 2; ++leg) {
    const double fu = leg == lead ? leadU : trailU;
    const double side = leg == 0 ? -1.0 : 1.0;
    pose->ankle[leg] = {startX + side * kAnkleX + d * SmoothStep01(fu),
                        kAnkleY + kStepLift * std::sin(kPi * fu)};
  }
}

Pose PoseAt(double loopTime) {
  Pose pose;
  const Phase ph = PhaseOf(loopTime);
  const double stepEndX = -kPerformerStepBodyHeights;
  switch (ph.phase) {
    case PerformerPhase::Swing: {
      StepPose(0.0, 0.0, -1, &pose);
      const double s = 0.5 - 0.5 * std::cos(2.0 * kPi * loopTime / kSwingPeriod);
      pose.armAngle = kSwingRestAngle + (kSwingPeakAngle - kSwingRestAngle) * s;
      pose.armBend = kSwingRestBend + (kSwingPeakBend - kSwingRestBend) * s;
      break;
    }
    case PerformerPhase::Step:
      StepPose(ph.progress, 0.0, -1, &pose);
      break;
    case PerformerPhase::Pause:
      StepPose(1.0, 0.0, -1, &pose);
      break;
    case PerformerPhase::Return:
      StepPose(ph.progress, stepEndX, +1, &pose);
      break;
  }
  return pose;
}

// Two-bone inverse kinematics: the knee of the leg from hip to ankle, bent
// outward (side = -1 for the image-left leg), seen from the front. Returns the ankle actually
// reached (the target, unless it is out of reach).
void SolveLeg(Vec2 hip, Vec2 target, double side, Vec2* knee, Vec2* ankle) {
  Vec2 toTarget = target - hip;
  double d = Length(toTarget);
  const Vec2 dir = Normalized(toTarget);
  const double maxD = (kThigh + kShin) * 0.9999, minD = std::fabs(kThigh - kShin) + 1e-6;
  d = std::min(std::max(d, minD), maxD);
  const double a = (kThigh * kThigh - kShin * kShin + d * d) / (2.0 * d);
  const double h = std::sqrt(std::max(0.0, kThigh * kThigh - a * a));
  Vec2 perp{-dir.y, dir.x};  // left of the hip->ankle direction
  if (perp.x * side < 0.0) perp = perp * -1.0;
  // A knee bends toward the camera, which a front view sees as a shorter,
  // nearly straight leg: keep only a quarter of the sideways bend.
  *knee = hip + dir * (d * kThigh / (kThigh + kShin)) + perp * (0.25 * h);
  *ankle = hip + dir * d;
}

// ---------------------------------------------------------------------------
// Parts, in pixel space (x right, y down, pixel centres at +0.5).
// ---------------------------------------------------------------------------
enum class Shape { Capsule, RoundCone, Ellipse };
enum class Material { Shirt, Trousers, Skin, Head, Shoe };

struct Part {
  Shape shape = Shape::Capsule;
  Material material = Material::Skin;
  Vec2 a, b;              // capsule / round cone ends; ellipse centre in a
  double ra = 0, rb = 0;  // radii at a and b; ellipse half-axes x and y
  Vec2 texOrigin;         // pattern frame: fixed to the part
  Vec2 texAxis{0.0, -1.0};
};

struct Sample {
  double distance;  // signed, pixels
  Vec2 normalXY;    // the surface normal's screen-plane part, length <= 1
};

Sample SampleCapsule(const Part& p, Vec2 q) {
  const Vec2 ab = p.b - p.a;
  const double len2 = Dot(ab, ab);
  const double h = len2 > 0.0 ? Clamp01(Dot(q - p.a, ab) / len2) : 0.0;
  const Vec2 off = q - (p.a + ab * h);
  const double dist = Length(off);
  const double r = p.ra + (p.rb - p.ra) * h;
  return {dist - r, off * (1.0 / r)};
}

Sample SampleRoundCone(const Part& p, Vec2 q) {
  const Vec2 ba = p.b - p.a;
  const double h = Length(ba);
  const Vec2 axis = ba * (1.0 / h);
  const Vec2 perp{-axis.y, axis.x};
  const Vec2 rel = q - p.a;
  const double across = Dot(rel, perp);
  const double along = Dot(rel, axis);
  const double qx = std::fabs(across), qy = along;
  const double bb = (p.ra - p.rb) / h;
  const double aa = std::sqrt(std::max(0.0, 1.0 - bb * bb));
  const double k = -bb * qx + aa * qy;
  double dist;
  if (k < 0.0) {
    dist = std::sqrt(qx * qx + qy * qy) - p.ra;
  } else if (k > aa * h) {
    dist = std::sqrt(qx * qx + (qy - h) * (qy - h)) - p.rb;
  } else {
    dist = aa * qx + bb * qy - p.ra;
  }
  const double t = Clamp01(along / h);
  const double r = p.ra + (p.rb - p.ra) * t;
  Vec2 n = perp * (across / r);
  if (along < 0.0) n = n + axis * (along / p.ra);
  if (along > h) n = n + axis * ((along - h) / p.rb);
  return {dist, n};
}

Sample SampleEllipse(const Part& p, Vec2 q) {
  const Vec2 rel = q - p.a;
  const double nx = rel.x / p.ra, ny = rel.y / p.rb;
  const double k0 = std::sqrt(nx * nx + ny * ny);
  if (k0 < 1e-9) return {-std::min(p.ra, p.rb), {0.0, 0.0}};
  const double k1 = std::sqrt((rel.x * rel.x) / (p.ra * p.ra * p.ra * p.ra) +
                              (rel.y * rel.y) / (p.rb * p.rb * p.rb * p.rb));
  return {k0 * (k0 - 1.0) / k1, {nx, ny}};
}

Sample SamplePart(const Part& p, Vec2 q) {
  switch (p.shape) {
    case Shape::Capsule:
      return SampleCapsule(p, q);
    case Shape::RoundCone:
      return SampleRoundCone(p, q);
    case Shape::Ellipse:
      return SampleEllipse(p, q);
  }
  return {1e9, {0.0, 0.0}};
}

// Pixel bounds of the part's pixels with alpha > 0 (unclipped, half-open).
struct BoundsD {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void Add(double cx, double cy, double rx, double ry) {
    x0 = std::min(x0, cx - rx);
    y0 = std::min(y0, cy - ry);
    x1 = std::max(x1, cx + rx);
    y1 = std::max(y1, cy + ry);
  }
  void Add(const BoundsD& o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
  }
};

BoundsD PartBounds(const Part& p) {
  BoundsD b;
  if (p.shape == Shape::Ellipse) {
    b.Add(p.a.x, p.a.y, p.ra, p.rb);
  } else {
    b.Add(p.a.x, p.a.y, p.ra, p.ra);
    b.Add(p.b.x, p.b.y, p.rb, p.rb);
  }
  return b;
}

// Coverage ramps over 1.5 px across the edge: alpha > 0 only where the signed
// distance is below kEdgeOut.
constexpr double kEdgeOut = 0.75, kEdgeWidth = 1.5;
double Coverage(double distance) { return Clamp01((kEdgeOut - distance) / kEdgeWidth); }

PixelRect ToPixelRect(const BoundsD& b, int width, int height) {
  if (b.x1 < b.x0) return {};
  // Pixel centre x + 0.5 covers when within kEdgeOut of the shape.
  PixelRect r;
  r.x0 = std::max(0, static_cast<int>(std::floor(b.x0 - kEdgeOut - 0.5)));
  r.y0 = std::max(0, static_cast<int>(std::floor(b.y0 - kEdgeOut - 0.5)));
  r.x1 = std::min(width, static_cast<int>(std::ceil(b.x1 + kEdgeOut + 0.5)) + 1);
  r.y1 = std::min(height, static_cast<int>(std::ceil(b.y1 + kEdgeOut + 0.5)) + 1);
  if (r.x1 < r.x0) r.x1 = r.x0;
  if (r.y1 < r.y0) r.y1 = r.y0;
  return r;
}

struct Figure {
  std::vector<Part> parts;  // back to front
  std::size_t armBegin = 0, armEnd = 0, torsoBegin = 0, torsoEnd = 0;
  double scale = 0.0;  // pixels per body height
  Vec2 pelvisOffset;   // pixels from the rest pose
  double armAngle = 0.0;
  double topY = 0.0;   // head top at rest, pixels
};

Figure BuildFigure(double loopTime, int width, int height) {
  Figure fig;
  const double scale = std::min(kFrameBodyFraction * height, width / (2.0 * kReachHalfWidth));
  const double originX = 0.5 * width;
  const double floorY = kFloorFraction * height;
  auto px = [&](Vec2 body) { return Vec2{originX + body.x * scale, floorY - body.y * scale}; };
  auto angleDir = [](double degrees, double side) {  // from straight down, outward
    return Vec2{side * std::sin(Deg(degrees)), -std::cos(Deg(degrees))};
  };

  const Pose pose = PoseAt(loopTime);
  fig.scale = scale;
  fig.pelvisOffset = {pose.pelvis.x * scale, (kPelvisY - pose.pelvis.y) * scale};
  fig.armAngle = pose.armAngle;
  fig.topY = floorY - scale;
  const Vec2 pelvis = pose.pelvis;

  auto capsule = [&](Material m, Vec2 a, Vec2 b, double ra, double rb, Vec2 anchor) {
    Part p;
    p.shape = Shape::Capsule;
    p.material = m;
    p.a = px(a);
    p.b = px(b);
    p.ra = ra * scale;
    p.rb = rb * scale;
    p.texOrigin = px(anchor);
    const Vec2 axis = p.b - p.a;
    p.texAxis = Length(axis) > 1e-9 ? Normalized(axis) : Vec2{0.0, -1.0};
    fig.parts.push_back(p);
  };
  auto ellipse = [&](Material m, Vec2 c, double rx, double ry) {
    Part p;
    p.shape = Shape::Ellipse;
    p.material = m;
    p.a = px(c);
    p.ra = rx * scale;
    p.rb = ry * scale;
    p.texOrigin = p.a;
    p.texAxis = {0.0, -1.0};
    fig.parts.push_back(p);
  };

  // Legs, behind everything: foot, shin, thigh.
  for (int leg = 0; leg < 2; ++leg) {
    const double side = leg == 0 ? -1.0 : 1.0;
    const Vec2 hip = pelvis + Vec2{side * kHipHalfWidth, -kHipDrop};
    Vec2 knee, ankle;
    SolveLeg(hip, pose.ankle[leg], side, &knee, &ankle);
    const Vec2 toe = ankle + Vec2{side * kFootDX, kFootDY};
    capsule(Material::Shoe, ankle, toe, kFootR, kFootR, ankle);
    capsule(Material::Trousers, knee, ankle, kShinR, kShinR * 0.9, knee);
    capsule(Material::Trousers, hip, knee, kThighR, kShinR, hip);
  }

  // Torso: the pelvis, then the shirt's trunk (a round cone widening upward).
  fig.torsoBegin = fig.parts.size();
  ellipse(Material::Trousers, pelvis, 0.105, 0.07);
  {
    Part p;
    p.shape = Shape::RoundCone;
    p.material = Material::Shirt;
    p.a = px(pelvis + Vec2{0.0, 0.05});
    p.b = px(pelvis + Vec2{0.0, 0.21});
    p.ra = 0.094 * scale;
    p.rb = 0.127 * scale;
    p.texOrigin = px(pelvis);
    p.texAxis = {0.0, -1.0};
    fig.parts.push_back(p);
  }
  fig.torsoEnd = fig.parts.size();

  // Neck and head.
  capsule(Material::Skin, pelvis + Vec2{0.0, 0.29}, pelvis + Vec2{0.0, 0.36}, 0.030, 0.030,
          pelvis + Vec2{0.0, 0.29});
  ellipse(Material::Head, pelvis + Vec2{0.0, 0.415}, 0.064, 0.083);

  // Arms: hand, forearm, sleeve. The still arm on the image's left, then the
  // swinging arm on the image's right, in front of everything.
  for (int arm = 0; arm < 2; ++arm) {
    const double side = arm == 0 ? -1.0 : 1.0;
    const double upperAngle = arm == 0 ? kStaticArmAngle : pose.armAngle;
    const double bend = arm == 0 ? kStaticForearmBend : pose.armBend;
    const Vec2 shoulder = pelvis + Vec2{side * kShoulderX, kShoulderY};
    const Vec2 elbow = shoulder + angleDir(upperAngle, side) * kUpperArm;
    const Vec2 foreDir = angleDir(upperAngle + bend, side);
    const Vec2 wrist = elbow + foreDir * kForearm;
    const Vec2 fingertips = wrist + foreDir * kHand;
    if (arm == 1) fig.armBegin = fig.parts.size();
    capsule(Material::Skin, wrist, fingertips, kHandR * 0.9, kHandR, wrist);
    capsule(Material::Skin, elbow, wrist, kForearmR, kForearmR * 0.85, elbow);
    capsule(Material::Shirt, shoulder, elbow, kUpperArmR, kUpperArmR * 0.9, shoulder);
    if (arm == 1) fig.armEnd = fig.parts.size();
  }
  return fig;
}

// ---------------------------------------------------------------------------
// Colour.
// ---------------------------------------------------------------------------
struct Rgb {
  double r, g, b;
};
Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(Rgb c, double s) { return {c.r * s, c.g * s, c.b * s}; }

constexpr Rgb kShirt{0.70, 0.17, 0.15}, kShirtLine{0.96, 0.82, 0.38};
constexpr Rgb kDenim{0.19, 0.27, 0.50}, kSkin{0.89, 0.67, 0.53};
constexpr Rgb kHair{0.27, 0.16, 0.08}, kShoe{0.16, 0.13, 0.11};
constexpr Rgb kEye{0.08, 0.06, 0.06}, kMouth{0.62, 0.26, 0.26};

// How much of a pattern of this period (pixels) to show: fades out before it
// would alias.
double PatternAmount(double periodPx) { return Clamp01((periodPx - 2.5) / 4.0); }

// A soft periodic line: 1 on the line, 0 between lines.
double Lines(double coord, double period) {
  const double c = 0.5 + 0.5 * std::cos(2.0 * kPi * coord / period);
  return c * c * c * c;
}

// Soft disc of radius r (pixels) around centre, anti-aliased over a pixel.
double Disc(Vec2 q, Vec2 centre, double r) { return Clamp01(r - Length(q - centre) + 0.5); }

Rgb Albedo(const Part& p, Vec2 q, double scale) {
  const Vec2 rel = q - p.texOrigin;
  const Vec2 perp{-p.texAxis.y, p.texAxis.x};
  const double u = Dot(rel, p.texAxis) / scale;  // along the part, body heights
  const double v = Dot(rel, perp) / scale;       // across
  switch (p.material) {
    case Material::Shirt: {
      // Plaid: warp and weft lines, thin ones between, and a fine weave.
      const double big = 0.060, small = 0.020, weave = 0.010;
      const double amountBig = PatternAmount(big * scale);
      const double amountSmall = PatternAmount(small * scale);
      const double amountWeave = PatternAmount(weave * scale);
      const double lines = 0.5 * (Lines(u, big) + Lines(v, big)) * amountBig;
      const double thin = 0.5 * (Lines(u + small * 0.5, small) + Lines(v + small * 0.5, small));
      Rgb c = Mix(kShirt, kShirtLine, 0.75 * lines);
      c = Scale(c, 1.0 - 0.22 * thin * amountSmall);
      c = Scale(c, 1.0 - 0.08 * amountWeave * (0.5 + 0.5 * std::cos(2.0 * kPi * (u + v) / weave)));
      return c;
    }
    case Material::Trousers: {
      // Denim twill: diagonal ribs, and a seam down each leg.
      const double twill = 0.016;
      const double amount = PatternAmount(twill * scale);
      double s = 1.0 - 0.20 * amount * (0.5 + 0.5 * std::cos(2.0 * kPi * (u + 0.6 * v) / twill));
      s *= 1.0 - 0.25 * Clamp01(1.0 - std::fabs(v) * scale / 1.2);
      return Scale(kDenim, s);
    }
    case Material::Skin:
      return kSkin;
    case Material::Shoe:
      return kShoe;
    case Material::Head: {
      // Normalised head coordinates: x right, y up, the ellipse is the unit circle.
      const double hx = (q.x - p.a.x) / p.ra, hy = -(q.y - p.a.y) / p.rb;
      const double aa = 1.5 / p.ra;  // about a pixel and a half in head units
      const double hairTop = Clamp01((hy - (0.30 + 0.35 * hx * hx)) / aa + 0.5);
      const double hairSide = Clamp01((std::fabs(hx) - 0.80) / aa + 0.5) * Clamp01((hy + 0.2) / aa);
      const double hair = std::max(hairTop, hairSide);
      const double strands = PatternAmount(p.ra / 10.0) * 0.25 *
                             (0.5 + 0.5 * std::cos(2.0 * kPi * hx * 10.0 + 3.0 * hy));
      Rgb c = Mix(kSkin, Scale(kHair, 1.0 - strands), hair);
      const double eyeR = 0.10 * p.ra;
      const double eyes = std::max(Disc(q, p.a + Vec2{-0.36 * p.ra, -0.02 * p.rb}, eyeR),
                                   Disc(q, p.a + Vec2{0.36 * p.ra, -0.02 * p.rb}, eyeR));
      c = Mix(c, kEye, eyes);
      // Mouth: a flat ellipse.
      const double mx = (q.x - p.a.x) / (0.30 * p.ra), my = (q.y - (p.a.y + 0.50 * p.rb)) / (0.07 * p.rb);
      const double mouth = Clamp01((1.0 - std::sqrt(mx * mx + my * my)) * std::min(0.30 * p.ra, 0.07 * p.rb) + 0.5);
      c = Mix(c, kMouth, mouth);
      return c;
    }
  }
  return kSkin;
}

// Light from the upper left and the front, on a rounded solid, times a soft
// vertical gradient over the whole figure (brighter at the head).
double Shade(Vec2 normalXY, double y, double topY, double scale) {
  double nx = normalXY.x, ny = normalXY.y;
  const double l2 = nx * nx + ny * ny;
  if (l2 > 1.0) {
    const double l = std::sqrt(l2);
    nx /= l;
    ny /= l;
  }
  const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
  const double lx = -0.45, ly = -0.55, lz = 0.70;  // screen space, y down
  const double norm = 1.0 / std::sqrt(lx * lx + ly * ly + lz * lz);
  const double diffuse = std::max(0.0, (nx * lx + ny * ly + nz * lz) * norm);
  const double gradient = 1.0 - 0.25 * Clamp01((y - topY) / scale);
  return (0.28 + 0.72 * diffuse) * gradient;
}

Phase PhaseInfo(double t, double* loopTime) {
  *loopTime = PerformerLoopTime(t);
  return PhaseOf(*loopTime);
}

PerformerInfo Describe(const Figure& fig, double t, int width, int height) {
  PerformerInfo info;
  const Phase ph = PhaseInfo(t, &info.loopTime);
  info.phase = ph.phase;
  info.phaseStart = ph.start;
  info.phaseEnd = ph.end;
  info.phaseProgress = ph.progress;
  BoundsD arm, torso, body;
  for (std::size_t i = 0; i < fig.parts.size(); ++i) {
    const BoundsD b = PartBounds(fig.parts[i]);
    body.Add(b);
    if (i >= fig.armBegin && i < fig.armEnd) arm.Add(b);
    if (i >= fig.torsoBegin && i < fig.torsoEnd) torso.Add(b);
  }
  info.swingingArm = ToPixelRect(arm, width, height);
  info.torso = ToPixelRect(torso, width, height);
  info.body = ToPixelRect(body, width, height);
  info.bodyOffsetX = fig.pelvisOffset.x;
  info.bodyOffsetY = fig.pelvisOffset.y;
  info.armAngleDegrees = fig.armAngle;
  info.pixelsPerBodyHeight = fig.scale;
  return info;
}

}  // namespace

const char* PerformerPhaseName(PerformerPhase phase) {
  switch (phase) {
    case PerformerPhase::Swing:
      return "swing";
    case PerformerPhase::Step:
      return "step";
    case PerformerPhase::Pause:
      return "pause";
    case PerformerPhase::Return:
      return "return";
  }
  return "?";
}

double PerformerLoopTime(double t) {
  if (!std::isfinite(t)) return 0.0;
  double lt = std::fmod(t, kPerformerLoopSeconds);
  if (lt < 0.0) lt += kPerformerLoopSeconds;
  if (lt >= kPerformerLoopSeconds) lt = 0.0;  // -tiny + 6 rounds to 6
  return lt;
}

PerformerPhase PerformerPhaseAt(double t) { return PhaseOf(PerformerLoopTime(t)).phase; }

PerformerInfo DescribeTestPerformer(double t, int width, int height) {
  if (width <= 0 || height <= 0) {
    PerformerInfo info;
    const Phase ph = PhaseInfo(t, &info.loopTime);
    info.phase = ph.phase;
    info.phaseStart = ph.start;
    info.phaseEnd = ph.end;
    info.phaseProgress = ph.progress;
    return info;
  }
  const Figure fig = BuildFigure(PerformerLoopTime(t), width, height);
  return Describe(fig, t, width, height);
}

Image RenderTestPerformer(double t, int width, int height, PerformerInfo* info) {
  if (width <= 0 || height <= 0) {
    if (info) *info = DescribeTestPerformer(t, width, height);
    return Image();
  }
  const Figure fig = BuildFigure(PerformerLoopTime(t), width, height);
  if (info) *info = Describe(fig, t, width, height);

  // Premultiplied colour and alpha, composited back to front with "over".
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<float> acc(count * 4u, 0.0f);
  for (const Part& part : fig.parts) {
    const PixelRect r = ToPixelRect(PartBounds(part), width, height);
    for (int y = r.y0; y < r.y1; ++y) {
      for (int x = r.x0; x < r.x1; ++x) {
        const Vec2 q{x + 0.5, y + 0.5};
        const Sample s = SamplePart(part, q);
        const double a = Coverage(s.distance);
        if (a <= 0.0) continue;
        const Rgb albedo = Albedo(part, q, fig.scale);
        const double shade = Shade(s.normalXY, q.y, fig.topY, fig.scale);
        float* px = &acc[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4u];
        const double keep = 1.0 - a;
        px[0] = static_cast<float>(px[0] * keep + Clamp01(albedo.r * shade) * a);
        px[1] = static_cast<float>(px[1] * keep + Clamp01(albedo.g * shade) * a);
        px[2] = static_cast<float>(px[2] * keep + Clamp01(albedo.b * shade) * a);
        px[3] = static_cast<float>(px[3] * keep + a);
      }
    }
  }

  Image image(width, height);
  std::uint8_t* out = image.pixels.data();
  for (std::size_t i = 0; i < count; ++i) {
    const float* px = &acc[i * 4u];
    const long alpha = std::lround(std::min(1.0f, std::max(0.0f, px[3])) * 255.0f);
    out[i * 4u + 3] = static_cast<std::uint8_t>(alpha);
    for (int c = 0; c < 3; ++c) {
      const long v = std::lround(std::min(1.0f, std::max(0.0f, px[c])) * 255.0f);
      out[i * 4u + c] = static_cast<std::uint8_t>(std::min(v, alpha));
    }
  }
  return image;
}

Image RenderCrossingPerformer(double t, double crossSeconds, int width, int height) {
  Image stage(width, height);
  const double shift = -1.1 + 2.2 * t / crossSeconds;
  if (shift <= -1.0 || shift >= 1.0 || width <= 0 || height <= 0) return stage;
  const Image performer = RenderTestPerformer(t, width, height);
  const int dx = static_cast<int>(shift * width);
  const int first = std::max(0, dx), last = std::min(width, width + dx);
  for (int y = 0; y < height && first < last; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    std::copy_n(&performer.pixels[(row + static_cast<size_t>(first - dx)) * 4],
                static_cast<size_t>(last - first) * 4, &stage.pixels[(row + first) * 4]);
  }
  return stage;
}

}  // namespace fxhost
