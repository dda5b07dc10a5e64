// Contact sheets carry each cell's label in a band under the cell: the band
// has ink, different labels draw differently, and the cell itself holds
// exactly the bytes of the same sheet rendered without labels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/host/FxhostRun.h"
#include "tools/hostlib/Png.h"

namespace {

namespace fs = std::filesystem;
using fxhosttest::Fxhost;

struct SheetCase {
  const char* name;
  std::string sheet;  // the --sheet argument
  int cells, columns;
  int cellWidth, cellHeight, band;
};

void CheckSheet(const SheetCase& c) {
  SCOPED_TRACE(c.name);
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / "sheet-labels";
  fs::create_directories(dir);
  const std::string common = "render " + std::string(QIV_PLUGIN_PATH) + " --sheet \"" + c.sheet +
                              "\" --columns " + std::to_string(c.columns) + " --size " +
                              std::to_string(c.cellWidth) + "x" + std::to_string(c.cellHeight) +
                              " --frames 2 --start 0.4 --background 1a1a1a --quiet --out ";
  const fs::path labelled = dir / (std::string(c.name) + ".png");
  const fs::path bare = dir / (std::string(c.name) + "-no-labels.png");
  fs::remove(labelled);
  fs::remove(bare);
  auto run = Fxhost(common + labelled.string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  run = Fxhost(common + bare.string() + " --no-labels");
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;

  fxhost::Image withLabels, without;
  std::string error;
  ASSERT_TRUE(fxhost::ReadPng(labelled.string(), &withLabels, &error)) << error;
  ASSERT_TRUE(fxhost::ReadPng(bare.string(), &without, &error)) << error;
  const int rows = (c.cells + c.columns - 1) / c.columns;
  ASSERT_EQ(without.width, c.columns * c.cellWidth);
  ASSERT_EQ(without.height, rows * c.cellHeight);
  ASSERT_EQ(withLabels.width, without.width);
  ASSERT_EQ(withLabels.height, rows * (c.cellHeight + c.band));

  std::vector<std::string> bands;
  for (int cell = 0; cell < c.cells; ++cell) {
    SCOPED_TRACE("cell " + std::to_string(cell));
    const int x = (cell % c.columns) * c.cellWidth;
    const int row = cell / c.columns;
    // The effect's pixels, byte for byte.
    for (int y = 0; y < c.cellHeight; ++y)
      ASSERT_EQ(std::memcmp(withLabels.At(x, row * (c.cellHeight + c.band) + y),
                            without.At(x, row * c.cellHeight + y), 4u * c.cellWidth),
                0)
          << "row " << y << " of the cell differs";
    // The band: opaque, the sheet's background, with bright ink on it.
    int ink = 0;
    std::string bandBytes;
    for (int y = 0; y < c.band; ++y) {
      const std::uint8_t* p = withLabels.At(x, row * (c.cellHeight + c.band) + c.cellHeight + y);
      bandBytes.append(reinterpret_cast<const char*>(p), 4u * c.cellWidth);
      for (int i = 0; i < c.cellWidth; ++i, p += 4) {
        ASSERT_EQ(p[3], 255);
        if (p[0] > 128 && p[1] > 128 && p[2] > 128) ++ink;
      }
    }
    // A label of a few letters covers some tens of pixels at least.
    EXPECT_GE(ink, 20) << "no label drawn";
    EXPECT_LT(ink, c.cellWidth * c.band / 2) << "the band is not a label";
    for (const std::string& other : bands) EXPECT_NE(bandBytes, other) << "two labels alike";
    bands.push_back(bandBytes);
  }
}

TEST(SheetLabels, EveryCellLabelledOutsideTheEffectArea) {
  // Five palettes in one row at the size the tests use; three materials in
  // two rows, at the demo's size; a number parameter's steps.
  CheckSheet({"palettes", "Palette", 5, 5, 64, 48, 14});
  CheckSheet({"materials", "Material=Water,Sparks,Sand Dust", 3, 2, 320, 240, 31});
  CheckSheet({"drip", "Drip=0,0.5,1", 3, 3, 96, 54, 14});
}

}  // namespace
