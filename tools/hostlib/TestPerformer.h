// The built-in test performer: a keyed-out person made of capsules and
// ellipses, animated by a fixed 6-second script. It is the host tool's default
// input, and tests use it because they know exactly what moves when.
//
// A pure function of (t, width, height): the same arguments give the same
// bytes. Time wraps every kPerformerLoopSeconds (negative t too).
//
// Script (loop time in seconds):
//   [0, 2)    Swing   torso, head, legs and the left arm still; the RIGHT arm
//                     (the one on the image's right side) swings out and up
//                     twice, peaking at t = 0.5 and 1.5, resting at 0, 1, 2.
//   [2, 3.5)  Step    a side step to the image's LEFT: the whole body
//                     translates by kPerformerStepBodyHeights * body height,
//                     the left foot leading, the pelvis dipping a little.
//   [3.5, 5)  Pause   nothing moves (the frames are byte-identical).
//   [5, 6)    Return  a step back to the right, to the start pose, so the loop
//                     is seamless.
//
// Framing: the body (head top to soles) is 80 % of the frame height, the soles
// at 92 % of the height from the top; the motion's horizontal range is centred
// (the rest pose is at the frame's centre). Proportions never stretch: in a
// frame narrower than about 5:4 the body shrinks so that the arm's reach and
// the step stay inside the frame.
//
// The colour: a red plaid shirt with sleeves, denim trousers, skin, dark hair,
// eyes and mouth, dark shoes; each part lit from the upper left as a rounded
// solid, with a soft top-to-bottom light gradient. Patterns are fixed to the
// parts, so they move with them.
#pragma once
#include "tools/hostlib/Image.h"

namespace fxhost {

constexpr double kPerformerLoopSeconds = 6.0;
constexpr double kPerformerSwingEnd = 2.0;
constexpr double kPerformerStepEnd = 3.5;
constexpr double kPerformerPauseEnd = 5.0;
// How far the side step goes, in body heights.
constexpr double kPerformerStepBodyHeights = 0.25;

enum class PerformerPhase { Swing, Step, Pause, Return };
const char* PerformerPhaseName(PerformerPhase phase);

// Loop time in [0, kPerformerLoopSeconds).
double PerformerLoopTime(double t);
PerformerPhase PerformerPhaseAt(double t);

// Pixel rectangle, top row first like Image: columns [x0, x1), rows [y0, y1).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int Width() const { return x1 > x0 ? x1 - x0 : 0; }
  int Height() const { return y1 > y0 ? y1 - y0 : 0; }
  bool Empty() const { return Width() == 0 || Height() == 0; }
  bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  bool Intersects(const PixelRect& o) const {
    return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
  }
  bool operator==(const PixelRect& o) const {
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
  }
  bool operator!=(const PixelRect& o) const { return !(*this == o); }
};

struct PerformerInfo {
  double loopTime = 0.0;  // t wrapped into the loop
  PerformerPhase phase = PerformerPhase::Swing;
  double phaseStart = 0.0, phaseEnd = 0.0;  // loop-time bounds of the phase
  double phaseProgress = 0.0;               // 0 at phaseStart .. 1 at phaseEnd

  // Every pixel with alpha > 0 that the part contributes lies inside its
  // rectangle (clipped to the frame).
  PixelRect swingingArm;  // upper arm, forearm and hand of the swinging arm
  PixelRect torso;        // the shirt's trunk and the pelvis (no neck, arms, legs)
  PixelRect body;         // the whole silhouette

  // Where the pelvis is relative to the rest pose, in pixels (+x right, +y
  // down): (0, 0) during Swing, (-step, 0) during Pause.
  double bodyOffsetX = 0.0, bodyOffsetY = 0.0;
  // The swinging upper arm's angle from hanging straight down, in degrees
  // (14 at rest, 100 at the top of a swing).
  double armAngleDegrees = 0.0;
  double pixelsPerBodyHeight = 0.0;  // the body's height in pixels
};

// The pose and rectangles at time t, without drawing.
PerformerInfo DescribeTestPerformer(double t, int width, int height);

// The frame at time t: PREMULTIPLIED RGBA8, top row first, alpha 0 outside the
// body, 255 inside, and an anti-aliased edge about 1.5 px wide. Empty for a
// non-positive size.
Image RenderTestPerformer(double t, int width, int height, PerformerInfo* info = nullptr);

// The same performer walking across the stage: at t = 0 it stands 1.1
// picture widths left of its place, at t = crossSeconds 1.1 widths right of
// it, outside the picture at both ends; the picture is empty (transparent
// black) while it is outside.
Image RenderCrossingPerformer(double t, double crossSeconds, int width, int height);

}  // namespace fxhost
