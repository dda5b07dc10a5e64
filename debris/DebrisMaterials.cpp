/*
 * Holds the table of material constants, the choice of a row in it, and the small text edits that
 * turn one shader source into its variants. The edits all go through WithDefinition, which inserts
 * lines below the first line, so they can be chained: DebrisPass adds the floor, then the scene
 * reads, then a shape, then the block switch. Each later insertion lands above the earlier ones.
 * The rest is arithmetic for the tile map's size and the simulation's seed.
 */
#include "debris/DebrisMaterials.h"

#include <algorithm>
#include <string>

#include "framework/RenderScale.h"
#include "fxshaders.h"

namespace fx {

// clang-format off
const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount] = {
  // mG    mTau  mInh mPop  mSpin mFlA  mFlW mStr  mExp mTw  mAdd mLife mSzMin mSzMax mSpn mDrp mQ mTrb  sh mSzBy mRest mFric mCol
  {0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.0f,  0.f, 0.0f,  0.f,  0.f, 0.f,  1.8f, 0.012f, 0.034f, 1.0f, 0.f, 0.f, 0.0f,  0,  0.3f, 0.25f, 0.4f,  1.f},  // Fragment
  {4.9f,  2.5f,  1.2f, 0.35f, 6.0f, 0.0f,  0.f, 0.0f,  0.f,  0.f, 0.f,  2.2f, 0.012f, 0.03f,  1.0f, 0.f, 0.f, 0.0f,  1,  1.0f, 0.45f, 0.3f,  1.f},  // Solid
  {4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f, 5.f, 0.0f,  0.f,  0.f, 0.f,  3.0f, 0.016f, 0.032f, 1.0f, 0.f, 0.f, 0.0f,  2,  0.5f, 0.1f,  0.6f,  1.f},  // Leaf Paper
  {4.9f,  1.5f,  1.3f, 0.45f, 0.0f, 0.0f,  0.f, 0.12f, 0.f,  0.f, 0.f,  1.4f, 0.004f, 0.012f, 2.2f, 1.f, 0.f, 0.0f,  3, -1.0f, 0.05f, 0.25f, 1.f},  // Water
  {4.9f,  0.9f,  0.9f, 0.15f, 0.0f, 0.0f,  0.f, 0.25f, 0.f,  0.f, 0.f,  1.6f, 0.008f, 0.022f, 1.0f, 1.f, 0.f, 0.0f,  3, -0.5f, 0.0f,  0.9f,  1.f},  // Viscous
  {-0.9f, 0.45f, 0.8f, 0.1f,  0.8f, 0.0f,  0.f, 0.0f,  2.2f, 0.f, 0.5f, 2.0f, 0.02f,  0.045f, 1.2f, 0.f, 0.f, 0.25f, 4,  1.0f, 0.0f,  0.05f, 1.f},  // Gas Fire
  {0.0f,  0.35f, 0.7f, 0.08f, 0.0f, 0.0f,  0.f, 0.0f,  0.f,  1.f, 1.f,  1.0f, 0.006f, 0.016f, 1.6f, 0.f, 0.f, 0.05f, 5,  0.0f, 0.0f,  0.0f,  0.f},  // Light
  {2.2f,  0.7f,  1.6f, 0.3f,  0.0f, 0.0f,  0.f, 0.35f, 0.f,  0.3f, 1.f, 0.9f, 0.004f, 0.01f,  2.0f, 0.f, 0.f, 0.0f,  6, -0.3f, 0.5f,  0.2f,  1.f},  // Sparks
  {4.9f,  0.22f, 1.1f, 0.15f, 0.0f, 0.0f,  0.f, 0.05f, 0.f,  0.f, 0.f,  1.6f, 0.003f, 0.007f, 3.0f, 0.f, 0.f, 0.02f, 7,  0.0f, 0.2f,  0.5f,  1.f},  // Sand Dust
  {3.0f,  0.6f,  1.0f, 0.12f, 0.0f, 0.0f,  0.f, 0.0f,  0.f,  0.f, 0.f,  1.2f, 0.008f, 0.02f,  1.2f, 0.f, 1.f, 0.0f,  8,  0.5f, 0.3f,  0.3f,  1.f},  // Digital
};
// clang-format on

const char* const kDebrisMaterialNames[kDebrisMaterialCount] = {
    "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
    "Gas Fire", "Light", "Sparks",     "Sand Dust", "Digital"};

// Rounds first, since a plain conversion to int would turn 2.9999 into 2.
int DebrisMaterialRow(float materialValue, int autoMaterial) {
  return DebrisMaterialRow(RoundHalfAway(materialValue), autoMaterial);
}

int DebrisMaterialRow(int m, int autoMaterial) {
  if (m == 0) return -1;
  // Option 2 is row 0 and option 11 is row 9. Option 1 and negatives take autoMaterial, which the
  // clamp below also forces into the table.
  const int row = m >= 2 ? m - 2 : autoMaterial;
  return std::clamp(row, 0, kDebrisMaterialCount - 1);
}

Size DebrisTileCount(Size viewport, int tile) {
  // Rounds up: with 16-pixel tiles 1080 gives 1095 / 16 = 68 blocks, the last one partly filled. A
  // zero or negative side still gives 1, but tile itself must be positive.
  const auto blocks = [tile](int side) { return std::max(1, (std::max(side, 0) + tile - 1) / tile); };
  return Size{blocks(viewport.width), blocks(viewport.height)};
}

namespace {

// The text with `definition` on its own line right after the #version line.
std::string WithDefinition(std::string_view text, std::string_view definition) {
  // The first line is taken to be #version without a check. If it has no line break, one is added
  // so that the definition starts its own line.
  const size_t lineEnd = text.find('\n');
  const size_t split = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
  std::string out(text.substr(0, split));
  if (lineEnd == std::string_view::npos) out += '\n';
  out.append(definition);
  out += '\n';
  out.append(text.substr(split));
  return out;
}

}  // namespace

std::string WithFloor(std::string_view text) {
  std::string defines = LookDefines(debris_floor::kAll);
  // Removes the last character unchecked, so it relies on LookDefines ending its text with that
  // break.
  defines.pop_back();  // the line break WithDefinition adds
  return WithDefinition(text, defines);
}

std::string WithSceneReads(std::string_view text) {
  return WithDefinition(text, fxglsl::debris_scene);
}

std::string DebrisTilesText(std::string_view renderText) {
  return WithDefinition(renderText, "#define DEBRIS_TILES");
}

// The shape is not checked here; DebrisPass passes 0 to kDebrisShapeCount - 1 and later picks the
// program by mShape.
std::string DebrisShapeText(std::string_view renderText, int shape) {
  return WithDefinition(renderText, "#define DEBRIS_SHAPE " + std::to_string(shape));
}

std::string DebrisBlocksText(std::string_view shapeText) {
  return WithDefinition(shapeText, "#define DEBRIS_BLOCKS");
}

float DebrisSeed(uint32_t frameCounter) {
  // The remainder keeps the seed between 1 and about 6164, where a float still resolves fractions
  // well; the raw counter would lose them as it grew. Frame 1 gives 1.61803, and the sequence
  // repeats after 9973 frames.
  return static_cast<float>(frameCounter % 9973u) * 0.61803f + 1.0f;
}

}  // namespace fx
