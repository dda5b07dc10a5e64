// The ten debris materials and how the Material control picks one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/LookConstants.h"
#include "framework/Size.h"

namespace fx {

// The floor, declared once: the simulation and the render read them as
// #defines written from here. Pieces that land rest with their centre half a
// size above DEBRIS_FLOOR_Y (uv, from the bottom); their contact shadows are
// drawn in the band below DEBRIS_FLOOR_BAND.
namespace debris_floor {
inline constexpr LookConstant kLine{"DEBRIS_FLOOR_Y", 0.03f};
inline constexpr LookConstant kBand{"DEBRIS_FLOOR_BAND", 0.08f};
inline constexpr LookConstant kAll[] = {kLine, kBand};
}  // namespace debris_floor


// One material: physics (simulation) and look (render). Each field reaches
// the debris programs as the uniform of the same name.
struct DebrisMaterial {
  float mG;         // gravity, picture heights / s^2; [0, 0.5) floats, < 0 rises
  float mTau;       // air-drag time constant (s) of a middle-sized piece
  float mInherit;   // share of the body's velocity taken at launch
  float mPop;       // launch speed along the surface normal
  float mSpin;      // spin and tumble rate scale
  float mFlutA;     // flutter amplitude
  float mFlutW;     // flutter angular frequency (rad/s); 0 = none
  float mStretch;   // stretch along the direction of travel per unit speed
  float mExpand;    // growth over the life
  float mTwinkle;   // flicker of light points and sparks
  float mAdditive;  // self-lit share of gas
  float mLife;      // lifetime (s) before the per-piece factor
  float mSizeMin;   // half-width range, picture heights
  float mSizeMax;
  float mSpawn;     // spawn-rate multiplier
  float mDrip;      // > 0 allows drips off slow, downward-facing edges
  float mQuant;     // > 0.5 snaps pieces to a grid of their own size
  float mTurb;      // random turbulence
  int32_t mShape;   // shape and shading model 0..8
  float mSizeBy;    // violence -> size: > 0 bigger chunks, < 0 smaller drops
  float mRest;      // restitution against body, floor and walls
  float mFric;      // friction along the surface
  float mCollide;   // collision factor; 0 passes through everything
};

constexpr int kDebrisMaterialCount = 10;
// Shapes and shading models: mShape is one of 0 .. kDebrisShapeCount - 1.
constexpr int kDebrisShapeCount = 9;
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];
// Each row's label on the Material control, after "None" and "Auto".
extern const char* const kDebrisMaterialNames[kDebrisMaterialCount];

// The material row for a Material value: -1 when debris is off ("None"),
// the automatic row for "Auto" (and negative values), value - 2 otherwise,
// clamped to the last row.
int DebrisMaterialRow(float materialValue, int autoMaterial);
// The same for the control's option index.
int DebrisMaterialRow(int materialOption, int autoMaterial);

// The per-frame random seed of the simulation.
float DebrisSeed(uint32_t frameCounter);

// Blocks of the tile map for a host viewport: ceil(side / tile), at least 1.
Size DebrisTileCount(Size viewport, int tile = 16);

// A debris program's text with the floor's declarations after its #version
// line (the simulation's and the render's).
std::string WithFloor(std::string_view text);

// A debris program's text with the scene reads (debris_scene.glsl) after
// its #version line: every program that reads the scene.
std::string WithSceneReads(std::string_view text);

// The tile pass's fragment text: the render's text with DEBRIS_TILES defined
// right after its #version line.
std::string DebrisTilesText(std::string_view renderText);

// The render's fragment text for one shape: DEBRIS_SHAPE defined as `shape`
// right after its #version line. The render is built once per shape, so a
// program holds only its own shape's code.
std::string DebrisShapeText(std::string_view renderText, int shape);

// A shape's render text drawn block by block with the framework's tiled
// vertex stage: DEBRIS_BLOCKS defined right after its #version line.
std::string DebrisBlocksText(std::string_view shapeText);

}  // namespace fx
