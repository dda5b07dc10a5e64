// fxhost render as a user runs it: frames written where asked, and one clear
// line with a non-zero exit on every bad input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/FxhostRun.h"
#include "tests/host/GlorpGroups.h"
#include "tools/hostlib/Png.h"

namespace {

namespace fs = std::filesystem;

using fxhosttest::Fxhost;
using fxhosttest::RunResult;

// Returning std::string lets the tests build command lines with +, since two plain C strings
// cannot be added.
std::string Plugin() { return QIV_PLUGIN_PATH; }

TEST(FxhostInfo, PrintsTheParameterPanelOrOneErrorLine) {
  const fs::path out = fs::path(QIV_TEST_OUTPUT_DIR) / "fxhost-info.txt";
  fs::remove(out);
  const int status =
      std::system((std::string(QIV_FXHOST_PATH) + " info " + Plugin() + " >" + out.string()).c_str());
  // std::system returns a wait status, not the exit code. WEXITSTATUS means something only once
  // WIFEXITED holds, so the order of the two checks matters.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("QZGR  \"Qiv Glorp\"  effect  FFGL API 2.1  version 1.0"), std::string::npos)
      << text;
  EXPECT_NE(text.find("25 parameters"), std::string::npos);
  EXPECT_NE(text.find(" 24  Render_Scale   Render Scale"), std::string::npos) << text;

  const RunResult missing = Fxhost("info " + (fs::path(QIV_TEST_OUTPUT_DIR) / "nope.so").string());
  EXPECT_EQ(missing.exitCode, 2);
  // Counting newlines pins the message to a single terminated line: a second line fails, and so
  // does a missing final newline.
  EXPECT_EQ(std::count(missing.stderrText.begin(), missing.stderrText.end(), '\n'), 1)
      << missing.stderrText;
}

// The group column of `fxhost info`, by parameter index: what code 50
// answered, "-" where the plugin answers none (an empty group or a failure).
std::vector<std::string> InfoGroups(const std::string& plugin, std::string* header) {
  const RunResult run = Fxhost("info " + plugin);
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  std::vector<std::string> groups;
  std::istringstream lines(run.stdoutText);
  // Columns are split at two or more whitespace characters, so a name such as "Render Scale" stays
  // in one field.
  const std::regex columns("\\s{2,}");
  for (std::string line; std::getline(lines, line);) {
    // Indices are padded on the left, as in " 24", and the padding would keep the digit match
    // below from succeeding. On a blank line the search gives npos and the erase leaves an empty
    // string.
    line.erase(0, line.find_first_not_of(' '));
    // Submatch -1 yields the text between separator matches, which are the column values.
    std::vector<std::string> f(std::sregex_token_iterator(line.begin(), line.end(), columns, -1),
                               {});
    // This guards f[3]. The plugin's title line has enough fields to pass, but it starts with
    // neither "#" nor a number, so both branches leave it alone.
    if (f.size() < 4) continue;
    if (f[0] == "#") {
      *header = f[3];
    } else if (std::regex_match(f[0], std::regex("[0-9]+"))) {
      // A row's position in the vector stands for its parameter index, so rows must come in order
      // from 0 without gaps.
      EXPECT_EQ(std::stoul(f[0]), groups.size()) << line;
      groups.push_back(f[3]);
    }
  }
  return groups;
}

TEST(FxhostInfo, PrintsEachParametersGroup) {
  std::vector<std::string> ours;
  for (const hosttest::ParamGroup& p : hosttest::GlorpGroups()) ours.push_back(p.group);
  const std::string rawDir = QIV_TEST_PLUGIN_DIR;
  struct Case {
    std::string plugin;
    std::vector<std::string> groups;
  };
  const Case cases[] = {
      {Plugin(), ours},
      // Groups on two of seven; the others answer failure.
      {rawDir + "/raw_params_effect.so", {"-", "-", "-", "-", "Blend", "Blend", "-"}},
      // A plugin that knows no groups fails code 50 for all of them.
      {rawDir + "/raw_nogroups_effect.so", {"-", "-", "-", "-", "-", "-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    std::string header;
    // The call must come before the header check because it fills header, which stays empty if no
    // "#" row is printed. Comparing whole vectors also catches a missing or extra row.
    EXPECT_EQ(InfoGroups(c.plugin, &header), c.groups);
    EXPECT_EQ(header, "group");
  }
}

TEST(FxhostRender, WritesTheFramesAskedFor) {
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / "fxhost-frames";
  // Pictures left by an earlier run could satisfy the existence checks or break the one for
  // 00000.png.
  fs::remove_all(dir);
  // Frames count from 0, so 1,3 picks the second and fourth of the five, and each file is named
  // after its frame number.
  const RunResult run = Fxhost("render " + Plugin() + " --size 96x64 --frames 5 --write 1,3 --quiet --out " +
                         (dir / "clip").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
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
  // With a single frame written, the --out path names the picture itself, not a directory of
  // numbered frames as in the test above.
  RunResult run = Fxhost("render " + Plugin() + " --input " + QIV_FOOTAGE_DIR +
                   " --size 214x120 --frames 3 --write last --quiet --set Palette=Gold --out " +
                   (dir / "gold.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_TRUE(fs::exists(dir / "gold.png"));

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
  // All three runs share size, frame count and background, so sheet cells can be compared with the
  // single pictures byte for byte.
  const std::string common = "render " + Plugin() + " --size 64x48 --frames 2 --quiet --background 203040";
  // One picture per run: the last frame, which is what a sheet cell shows.
  RunResult run = Fxhost(common + " --write last --set Palette=Gold --out " + (dir / "gold.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  run = Fxhost(common + " --write last --set Palette=Ice --out " + (dir / "ice.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  // Two columns place Gold and Ice in the first row and the second Gold below them. The crop is 20
  // wide and 30 high from (37, 9), which ends at column 56 and row 38, inside the 64x48 frame.
  run = Fxhost(common + " --sheet Palette=Gold,Ice,Gold --columns 2 --crop 20x30+37+9 --gap 3 "
                        "--no-labels --out " + (dir / "sheet.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  fxhost::Image gold, ice, sheet;
  std::string error;
  ASSERT_TRUE(fxhost::ReadPng((dir / "gold.png").string(), &gold, &error)) << error;
  ASSERT_TRUE(fxhost::ReadPng((dir / "ice.png").string(), &ice, &error)) << error;
  ASSERT_TRUE(fxhost::ReadPng((dir / "sheet.png").string(), &sheet, &error)) << error;
  // Gaps lie only between cells, with no outer margin, giving 43 x 63 pixels.
  ASSERT_EQ(sheet.width, 20 + 3 + 20);
  ASSERT_EQ(sheet.height, 30 + 3 + 30);
  const std::array<std::uint8_t, 4> background = {0x20, 0x30, 0x40, 255};
  const fxhost::Image* frames[4] = {&gold, &ice, &gold, nullptr};  // the fourth cell is empty
  for (int y = 0; y < sheet.height; ++y)
    for (int x = 0; x < sheet.width; ++x) {
      // The ASSERTs below end the test at the first wrong pixel, and this trace says which one it
      // was.
      SCOPED_TRACE("sheet pixel " + std::to_string(x) + "," + std::to_string(y));
      const std::uint8_t* got = sheet.At(x, y);
      const bool gap = (x >= 20 && x < 23) || (y >= 30 && y < 33);
      // Row times two plus column picks the cell: pixel (25, 5) gives 1, Ice, and (25, 40) gives
      // 3, the null entry, which the loop passes over without comparing.
      const fxhost::Image* frame = gap ? nullptr : frames[(y >= 33) * 2 + (x >= 23)];
      if (gap) {
        ASSERT_TRUE(std::equal(background.begin(), background.end(), got));
      } else if (frame) {
        // Cells repeat every 20 + 3 columns and 30 + 3 rows, so the remainders are the position
        // within a cell. Sheet pixel (25, 5) maps to frame pixel (39, 14). Gap pixels never get
        // here, which keeps the remainders below 20 and 30.
        const std::uint8_t* want = frame->At(37 + x % 23, 9 + y % 33);
        ASSERT_TRUE(std::equal(want, want + 4, got));
      }
    }
}

}  // namespace
