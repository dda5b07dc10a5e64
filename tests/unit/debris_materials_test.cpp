// The debris material table and how the Material control picks a row.
#include <gtest/gtest.h>

#include "framework/EffectView.h"
#include "debris/DebrisMaterials.h"
#include "effects/glorp/Glorp.h"

namespace {

using fx::DebrisMaterialRow;
using fx::kDebrisMaterials;

// The value is rounded to an option number: 0 gives -1, 1 gives the automatic row passed in, and
// from 2 on the row is the number less 2, held at 9. So 6 gives row 4, while 11.5 rounds to 12,
// which would be row 10, and ends at 9.
TEST(DebrisMaterials, SelectionFromTheMaterialValue) {
  const struct {
    float value;
    int autoMaterial;
    // -1 means no material, so it is not an index into the table.
    int row;
  } cases[] = {
      {0.0f, 4, -1},  {0.49f, 4, -1},  // "None"
      {0.5f, 4, 4},   {1.0f, 4, 4},    // "Auto": halves round away from zero
      {1.0f, 0, 0},   {-1.0f, 7, 7},   // negative values select the automatic row
      {-0.4f, 7, -1},                  // rounds to 0
      {2.0f, 4, 0},   {6.0f, 0, 4},   {11.0f, 0, 9},
      {11.5f, 0, 9},  {40.0f, 0, 9},   // past the list: the last row
  };
  for (const auto& c : cases)
    EXPECT_EQ(DebrisMaterialRow(c.value, c.autoMaterial), c.row)
        << "value " << c.value << " auto " << c.autoMaterial;
}

// Ties the effect's own setup to the table: a value of 1 hands back the autoMaterial that Glorp
// declares.
TEST(DebrisMaterials, AutoInTheGelEffectIsViscous) {
  Glorp glorp;
  const int row = DebrisMaterialRow(1.0f, fx::Inspect(glorp).Setup().autoMaterial);
  // Option 6 less the two leading options is row 4; the second argument plays no part here.
  EXPECT_EQ(row, DebrisMaterialRow(6.0f, 0));  // the "Viscous" label
  // Rows 3 and 4 share shape 3, so the shape alone cannot tell them apart; the friction can, 0.9
  // here against 0.25 in row 3.
  EXPECT_EQ(kDebrisMaterials[row].mShape, 3);
  EXPECT_FLOAT_EQ(kDebrisMaterials[row].mFric, 0.9f);
}

// Spot checks across every column, so a shifted or swapped column shows.
TEST(DebrisMaterials, TableRows) {
  const auto& fragment = kDebrisMaterials[0];
  EXPECT_FLOAT_EQ(fragment.mG, 0.03f);
  EXPECT_FLOAT_EQ(fragment.mInherit, 2.0f);
  EXPECT_FLOAT_EQ(fragment.mSpin, 3.5f);
  EXPECT_FLOAT_EQ(fragment.mSizeMax, 0.034f);
  EXPECT_FLOAT_EQ(fragment.mSizeBy, 0.3f);
  EXPECT_FLOAT_EQ(fragment.mRest, 0.25f);

  // The flutter pair is nonzero in this row alone, so a shift by one row would read 0.
  const auto& leaf = kDebrisMaterials[2];
  EXPECT_FLOAT_EQ(leaf.mTau, 0.09f);
  EXPECT_FLOAT_EQ(leaf.mFlutA, 0.28f);
  EXPECT_FLOAT_EQ(leaf.mFlutW, 5.0f);
  EXPECT_FLOAT_EQ(leaf.mLife, 3.0f);
  EXPECT_EQ(leaf.mShape, 2);

  // mSizeBy is signed, and this row holds the lowest value of its column.
  const auto& water = kDebrisMaterials[3];
  EXPECT_FLOAT_EQ(water.mPop, 0.45f);
  EXPECT_FLOAT_EQ(water.mStretch, 0.12f);
  EXPECT_FLOAT_EQ(water.mSpawn, 2.2f);
  EXPECT_FLOAT_EQ(water.mDrip, 1.0f);
  EXPECT_FLOAT_EQ(water.mSizeBy, -1.0f);

  // The one row with a negative mG; losing the sign would turn its direction round.
  const auto& gas = kDebrisMaterials[5];
  EXPECT_FLOAT_EQ(gas.mG, -0.9f);
  EXPECT_FLOAT_EQ(gas.mExpand, 2.2f);
  EXPECT_FLOAT_EQ(gas.mAdditive, 0.5f);
  EXPECT_FLOAT_EQ(gas.mTurb, 0.25f);
  EXPECT_FLOAT_EQ(gas.mSizeMin, 0.02f);
  EXPECT_FLOAT_EQ(gas.mFric, 0.05f);

  // The one row with mCollide at 0. Its shape is 5, not 6, because rows 3 and 4 share a shape.
  const auto& light = kDebrisMaterials[6];
  EXPECT_FLOAT_EQ(light.mTwinkle, 1.0f);
  EXPECT_FLOAT_EQ(light.mCollide, 0.0f);
  EXPECT_EQ(light.mShape, 5);

  const auto& sparks = kDebrisMaterials[7];
  EXPECT_FLOAT_EQ(sparks.mTwinkle, 0.3f);
  EXPECT_FLOAT_EQ(sparks.mStretch, 0.35f);
  EXPECT_FLOAT_EQ(sparks.mLife, 0.9f);

  const auto& sand = kDebrisMaterials[8];
  EXPECT_FLOAT_EQ(sand.mSizeMin, 0.003f);
  EXPECT_FLOAT_EQ(sand.mSpawn, 3.0f);
  EXPECT_FLOAT_EQ(sand.mTurb, 0.02f);

  // The one row with a nonzero mQuant, and the last row, so it also catches a table that has lost
  // an entry.
  const auto& digital = kDebrisMaterials[9];
  EXPECT_FLOAT_EQ(digital.mQuant, 1.0f);
  EXPECT_FLOAT_EQ(digital.mG, 3.0f);
  EXPECT_EQ(digital.mShape, 8);

  for (int i = 0; i < fx::kDebrisMaterialCount; ++i) {
    // Rows 0 to 3 use their own index. Row 4 repeats shape 3, and the rows after it lag by one:
    // row 9 has shape 8.
    EXPECT_EQ(kDebrisMaterials[i].mShape, i < 4 ? i : i - 1) << "row " << i;
    // Strict, so a row whose two size limits are equal fails as well.
    EXPECT_LT(kDebrisMaterials[i].mSizeMin, kDebrisMaterials[i].mSizeMax) << "row " << i;
  }
}

// The seed starts over after 9973 frames: frame 9973 gives the value of frame 0, and 9974 that of
// frame 1.
TEST(DebrisMaterials, SeedFollowsTheFrameCounter) {
  EXPECT_FLOAT_EQ(fx::DebrisSeed(0), 1.0f);
  EXPECT_FLOAT_EQ(fx::DebrisSeed(1), 1.61803f);
  EXPECT_FLOAT_EQ(fx::DebrisSeed(9973), 1.0f);
  EXPECT_FLOAT_EQ(fx::DebrisSeed(9974), fx::DebrisSeed(1));
}

}  // namespace

// Each side is divided by the block size and rounded up, so a partly covered block still counts:
// 1281 / 16 is 80.06 and gives 81. Zero and negative sides still give one block.
TEST(DebrisTiles, BlocksCoverTheViewport) {
  struct Case {
    fx::Size viewport;
    fx::Size blocks;
  };
  const Case cases[] = {
      {{1280, 720}, {80, 45}}, {{1281, 721}, {81, 46}}, {{16, 16}, {1, 1}},
      {{15, 1}, {1, 1}},       {{0, 0}, {1, 1}},        {{-5, 3}, {1, 1}},
      {{16384, 16}, {1024, 1}}};
  for (const Case& c : cases) {
    const fx::Size b = fx::DebrisTileCount(c.viewport, 16);
    EXPECT_EQ(b.width, c.blocks.width) << c.viewport.width << " x " << c.viewport.height;
    EXPECT_EQ(b.height, c.blocks.height) << c.viewport.width << " x " << c.viewport.height;
  }
}

// GLSL allows nothing but comments and white space before #version, so the define cannot simply be
// put in front of the text.
TEST(DebrisTiles, TilePassTextDefinesItsSwitchAfterTheVersionLine) {
  EXPECT_EQ(fx::DebrisTilesText("#version 410 core\nvoid main() {}\n"),
            "#version 410 core\n#define DEBRIS_TILES\nvoid main() {}\n");
  // Without a line end after the version, one has to be added first, or the define would run on in
  // the same line.
  EXPECT_EQ(fx::DebrisTilesText("#version 410 core"), "#version 410 core\n#define DEBRIS_TILES\n");
}

// The same insertion as for the tile switch, but the define carries the shape number, so one
// source text gives a different program for each shape.
TEST(DebrisTiles, ShapeTextDefinesTheShapeAfterTheVersionLine) {
  EXPECT_EQ(fx::DebrisShapeText("#version 410 core\nvoid main() {}\n", 6),
            "#version 410 core\n#define DEBRIS_SHAPE 6\nvoid main() {}\n");
  EXPECT_EQ(fx::DebrisShapeText("#version 410 core", 0), "#version 410 core\n#define DEBRIS_SHAPE 0\n");
  // Every material's shape has its program.
  for (int row = 0; row < fx::kDebrisMaterialCount; ++row) {
    EXPECT_GE(fx::kDebrisMaterials[row].mShape, 0) << "row " << row;
    // The highest shape in the table is 8, so the count has to be at least 9; a material with a
    // new shape needs the count raised along with it.
    EXPECT_LT(fx::kDebrisMaterials[row].mShape, fx::kDebrisShapeCount) << "row " << row;
  }
}

// Every cell of the material table, one line per field with the ten
// materials in option order: Fragment, Solid, Leaf Paper, Water, Viscous,
// Gas Fire, Light, Sparks, Sand Dust, Digital.
TEST(DebrisMaterials, EveryCellOfTheTable) {
  using Row = double[fx::kDebrisMaterialCount];
  // The member pointer lets one loop compare all the columns listed below. mShape is not among
  // them and has its own array.
  struct Field {
    const char* name;
    float fx::DebrisMaterial::*member;
    Row values;
  };
  // A list with fewer than ten values still compiles and the rest become 0, so a new material
  // needs a value added to each line by hand.
  const Field fields[] = {
      {"mG", &fx::DebrisMaterial::mG, {0.03, 4.9, 4.9, 4.9, 4.9, -0.9, 0, 2.2, 4.9, 3}},
      {"mTau", &fx::DebrisMaterial::mTau, {0.3, 2.5, 0.09, 1.5, 0.9, 0.45, 0.35, 0.7, 0.22, 0.6}},
      {"mInherit", &fx::DebrisMaterial::mInherit, {2, 1.2, 1.4, 1.3, 0.9, 0.8, 0.7, 1.6, 1.1, 1}},
      {"mPop", &fx::DebrisMaterial::mPop, {0.13, 0.35, 0.2, 0.45, 0.15, 0.1, 0.08, 0.3, 0.15, 0.12}},
      {"mSpin", &fx::DebrisMaterial::mSpin, {3.5, 6, 1.5, 0, 0, 0.8, 0, 0, 0, 0}},
      {"mFlutA", &fx::DebrisMaterial::mFlutA, {0, 0, 0.28, 0, 0, 0, 0, 0, 0, 0}},
      {"mFlutW", &fx::DebrisMaterial::mFlutW, {0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
      {"mStretch", &fx::DebrisMaterial::mStretch, {0, 0, 0, 0.12, 0.25, 0, 0, 0.35, 0.05, 0}},
      {"mExpand", &fx::DebrisMaterial::mExpand, {0, 0, 0, 0, 0, 2.2, 0, 0, 0, 0}},
      {"mTwinkle", &fx::DebrisMaterial::mTwinkle, {0, 0, 0, 0, 0, 0, 1, 0.3, 0, 0}},
      {"mAdditive", &fx::DebrisMaterial::mAdditive, {0, 0, 0, 0, 0, 0.5, 1, 1, 0, 0}},
      {"mLife", &fx::DebrisMaterial::mLife, {1.8, 2.2, 3, 1.4, 1.6, 2, 1, 0.9, 1.6, 1.2}},
      {"mSizeMin", &fx::DebrisMaterial::mSizeMin,
       {0.012, 0.012, 0.016, 0.004, 0.008, 0.02, 0.006, 0.004, 0.003, 0.008}},
      {"mSizeMax", &fx::DebrisMaterial::mSizeMax,
       {0.034, 0.03, 0.032, 0.012, 0.022, 0.045, 0.016, 0.01, 0.007, 0.02}},
      {"mSpawn", &fx::DebrisMaterial::mSpawn, {1, 1, 1, 2.2, 1, 1.2, 1.6, 2, 3, 1.2}},
      {"mDrip", &fx::DebrisMaterial::mDrip, {0, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"mQuant", &fx::DebrisMaterial::mQuant, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"mTurb", &fx::DebrisMaterial::mTurb, {0, 0, 0, 0, 0, 0.25, 0.05, 0, 0.02, 0}},
      {"mSizeBy", &fx::DebrisMaterial::mSizeBy, {0.3, 1, 0.5, -1, -0.5, 1, 0, -0.3, 0, 0.5}},
      {"mRest", &fx::DebrisMaterial::mRest, {0.25, 0.45, 0.1, 0.05, 0, 0, 0, 0.5, 0.2, 0.3}},
      {"mFric", &fx::DebrisMaterial::mFric, {0.4, 0.3, 0.6, 0.25, 0.9, 0.05, 0, 0.2, 0.5, 0.3}},
      {"mCollide", &fx::DebrisMaterial::mCollide, {1, 1, 1, 1, 1, 1, 0, 1, 1, 1}},
  };
  const int shapes[fx::kDebrisMaterialCount] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
  for (int m = 0; m < fx::kDebrisMaterialCount; ++m) {
    SCOPED_TRACE(::testing::Message() << "material row " << m);
    // The comparison is exact. The expected double is narrowed first, because 0.03 as a double
    // differs from 0.03f.
    for (const Field& f : fields)
      EXPECT_EQ(kDebrisMaterials[m].*f.member, static_cast<float>(f.values[m])) << f.name;
    EXPECT_EQ(kDebrisMaterials[m].mShape, shapes[m]) << "mShape";
  }
  // The record holds these 23 fields and nothing else.
  EXPECT_EQ(sizeof(fx::DebrisMaterial), 23 * 4u);
}
