// fxhost render as a user runs it: frames written where asked, and one clear
// line with a non-zero exit on every bad input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host/FxhostRun.h"
#include "tools/hostlib/Png.h"

namespace {

namespace fs = std::filesystem;

using fxhosttest::Fxhost;
using fxhosttest::RunResult;

std::string Plugin() { return QIV_PLUGIN_PATH; }

TEST(FxhostInfo, PrintsTheParameterPanelOrOneErrorLine) {
  const fs::path out = fs::path(QIV_TEST_OUTPUT_DIR) / "fxhost-info.txt";
  // Clears any listing from an earlier run, so the searches below can only match text this run
  // wrote.
  fs::remove(out);
  const int status =
      std::system((std::string(QIV_FXHOST_PATH) + " info " + Plugin() + " >" + out.string()).c_str());
  // WEXITSTATUS only means something after a normal exit, so WIFEXITED is tested first. A failed
  // run ends the test here, before its output is read.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("QZGR  \"Qiv Glorp\"  effect  FFGL API 2.1  version 1.0"), std::string::npos)
      << text;
  EXPECT_NE(text.find("25 parameters"), std::string::npos);
  // Parameters are numbered from 0, so 24 is the last of the 25 and finding it shows the panel was
  // printed to its end.
  EXPECT_NE(text.find(" 24  Render_Scale   Render Scale"), std::string::npos) << text;

  const RunResult missing = Fxhost("info " + (fs::path(QIV_TEST_OUTPUT_DIR) / "nope.so").string());
  // Exactly one newline means one finished line: silence or an unterminated message counts 0, and
  // a usage dump counts more.
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(std::count(missing.stderrText.begin(), missing.stderrText.end(), '\n'), 1)
      << missing.stderrText;
}

TEST(FxhostRender, WritesTheFramesAskedFor) {
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / "fxhost-frames";
  // A picture left by an earlier run could satisfy or break the existence checks. With the
  // directory gone, the run also has to create both levels of the output path itself.
  fs::remove_all(dir);
  const RunResult run = Fxhost("render " + Plugin() + " --size 96x64 --frames 5 --write 1,3 --quiet --out " +
                         (dir / "clip").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  // Files are named after the frame's own number, not a count of files written; otherwise frames 1
  // and 3 would come out as 00000 and 00001.
  EXPECT_TRUE(fs::exists(dir / "clip" / "00001.png"));
  EXPECT_TRUE(fs::exists(dir / "clip" / "00003.png"));
  EXPECT_FALSE(fs::exists(dir / "clip" / "00000.png"));
  fxhost::Image image;
  std::string error;
  ASSERT_TRUE(fxhost::ReadPng((dir / "clip" / "00003.png").string(), &image, &error)) << error;
  EXPECT_EQ(image.width, 96);
  EXPECT_EQ(image.height, 64);
}

TEST(FxhostRender, FootageSequenceAndPaletteSheet) {
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / "fxhost-footage";
  fs::remove_all(dir);
  // With a single frame to write, --out names the picture itself rather than a directory of
  // numbered frames.
  RunResult run = Fxhost("render " + Plugin() + " --input " + QIV_FOOTAGE_DIR +
                   " --size 214x120 --frames 3 --write last --quiet --set Palette=Gold --out " +
                   (dir / "gold.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_TRUE(fs::exists(dir / "gold.png"));

  // Without a list after it, --sheet puts all five palettes in one row, 320 x 62 pixels with the
  // label band.
  run = Fxhost("render " + Plugin() + " --sheet --size 64x48 --frames 2 --quiet --out " +
               (dir / "sheet.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  fxhost::Image sheet;
  std::string error;
  ASSERT_TRUE(fxhost::ReadPng((dir / "sheet.png").string(), &sheet, &error)) << error;
  EXPECT_EQ(sheet.width, 5 * 64);  // one cell per palette
  EXPECT_EQ(sheet.height, 48 + 14);  // and a 14-pixel label band under it
}

// A cropped sheet with gaps: each cell holds exactly the crop of the frame
// the same settings render alone, and the gaps between cells are the
// background.
TEST(FxhostRender, CroppedSheetCellsAreTheFramesCropAndGapsAreBackground) {
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / "fxhost-crop";
  fs::remove_all(dir);
  // Size, frame count and background are shared by all three runs, because the cells are compared
  // with the single pictures byte for byte.
  const std::string common = "render " + Plugin() + " --size 64x48 --frames 2 --quiet --background 203040";
  // One picture per run: the last frame, which is what a sheet cell shows.
  RunResult run = Fxhost(common + " --write last --set Palette=Gold --out " + (dir / "gold.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  run = Fxhost(common + " --write last --set Palette=Ice --out " + (dir / "ice.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  // The crop is 20 wide and 30 high from (37, 9), so it ends inside the 64x48 frame. Gold comes
  // again after Ice, so anything carried over from one cell's render to the next would show as a
  // mismatch.
  run = Fxhost(common + " --sheet Palette=Gold,Ice,Gold --columns 2 --crop 20x30+37+9 --gap 3 "
                        "--no-labels --out " + (dir / "sheet.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  fxhost::Image gold, ice, sheet;
  std::string error;
  ASSERT_TRUE(fxhost::ReadPng((dir / "gold.png").string(), &gold, &error)) << error;
  ASSERT_TRUE(fxhost::ReadPng((dir / "ice.png").string(), &ice, &error)) << error;
  ASSERT_TRUE(fxhost::ReadPng((dir / "sheet.png").string(), &sheet, &error)) << error;
  // Gaps lie only between cells, with no outer margin, giving 43 x 63. The cell arithmetic below
  // relies on this layout.
  ASSERT_EQ(sheet.width, 20 + 3 + 20);
  ASSERT_EQ(sheet.height, 30 + 3 + 30);
  const std::array<std::uint8_t, 4> background = {0x20, 0x30, 0x40, 255};
  const fxhost::Image* frames[4] = {&gold, &ice, &gold, nullptr};  // the fourth cell is empty
  for (int y = 0; y < sheet.height; ++y)
    for (int x = 0; x < sheet.width; ++x) {
      SCOPED_TRACE("sheet pixel " + std::to_string(x) + "," + std::to_string(y));
      const std::uint8_t* got = sheet.At(x, y);
      const bool gap = (x >= 20 && x < 23) || (y >= 30 && y < 33);
      // Cells run row by row, the two comparisons acting as row and column: pixel (25, 4) gives 0
      // * 2 + 1, the Ice cell.
      const fxhost::Image* frame = gap ? nullptr : frames[(y >= 33) * 2 + (x >= 23)];
      if (gap) {
        ASSERT_TRUE(std::equal(background.begin(), background.end(), got));
      } else if (frame) {
        // A cell and its gap repeat every 23 by 33 pixels, so the remainder is the offset within
        // the crop. Sheet pixel (25, 4) is offset (2, 4) and matches frame pixel (39, 13). Gap
        // pixels never get here, so the offsets stay below 20 and 30.
        const std::uint8_t* want = frame->At(37 + x % 23, 9 + y % 33);
        ASSERT_TRUE(std::equal(want, want + 4, got));
      }
    }
}

}  // namespace
