// fxhost says what it does: values at the ends of a range are taken, every
// file or folder written is printed, and a run whose standard error is not a
// terminal reports its progress in lines. (Mistakes: fxhost_mistakes_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host/FxhostRun.h"

namespace {

namespace fs = std::filesystem;
using fxhosttest::Fxhost;
using fxhosttest::RunResult;

fs::path Scratch(const char* name) {
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(FxhostMessages, ValuesAtTheEndsOfTheRangeAreAccepted) {
  const fs::path dir = Scratch("fxhost-range-ends");
  const RunResult run =
      Fxhost("render " + std::string(QIV_PLUGIN_PATH) +
             " --size 32x18 --set Drip=0 --set Flow=3 --set Motion_Decay=0.99 --set Vein_Scale=1"
             " --out " + (dir / "a.png").string());
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_TRUE(fs::exists(dir / "a.png"));
}

TEST(FxhostMessages, EveryWrittenFileOrFolderIsPrinted) {
  const fs::path dir = Scratch("fxhost-printed");
  const std::string plugin = std::string(QIV_PLUGIN_PATH) + " --size 32x18 --quiet";

  // One frame: the file.
  RunResult run = Fxhost("render " + plugin + " --out " + (dir / "one.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(run.stdoutText, (dir / "one.png").string() + "\n");

  // Several frames into a name ending in .png: the folder, and (unless
  // --quiet) a note why.
  run = Fxhost("render " + std::string(QIV_PLUGIN_PATH) + " --size 32x18 --frames 3 --out " +
               (dir / "clip.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(run.stdoutText, (dir / "clip").string() + "/ (3 frames)\n");
  EXPECT_NE(run.stderrText.find("folder " + (dir / "clip").string()), std::string::npos)
      << run.stderrText;
  for (const char* name : {"00000.png", "00001.png", "00002.png"})
    EXPECT_TRUE(fs::exists(dir / "clip" / name)) << name;
  EXPECT_FALSE(fs::exists(dir / "clip.png"));

  // Several frames into a folder: the folder, no note.
  run = Fxhost("render " + plugin + " --frames 2 --out " + (dir / "seq").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(run.stdoutText, (dir / "seq").string() + "/ (2 frames)\n");
  EXPECT_EQ(run.stderrText, "");

  // A sheet: the file.
  run = Fxhost("render " + plugin + " --sheet Palette=Gold,Ice --out " +
               (dir / "sheet.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(run.stdoutText, (dir / "sheet.png").string() + "\n");
}

// Standard error here is a file, as in a log or on CI: progress comes as
// whole lines, one about every tenth of the run, with the speed and the time
// left.
TEST(FxhostMessages, ProgressInLinesWhenStandardErrorIsNoTerminal) {
  const fs::path dir = Scratch("fxhost-progress");
  const RunResult run = Fxhost("render " + std::string(QIV_PLUGIN_PATH) +
                               " --size 32x18 --frames 20 --out " + (dir / "seq").string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(run.stderrText.find('\r'), std::string::npos) << "no terminal redraws in a log";
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = run.stderrText.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(run.stderrText.substr(start, end - start));
  ASSERT_EQ(lines.size(), 10u) << run.stderrText;  // 2, 4, ... 20 of 20 frames
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("frames/s"), std::string::npos) << line;
    EXPECT_NE(line.find("s left"), std::string::npos) << line;
  }
  EXPECT_NE(lines.front().find(" 10% (2/20 frames)"), std::string::npos) << lines.front();
  EXPECT_NE(lines.back().find("100% (20/20 frames)"), std::string::npos) << lines.back();

  // --quiet: nothing.
  const RunResult quiet = Fxhost("render " + std::string(QIV_PLUGIN_PATH) +
                                 " --size 32x18 --frames 4 --quiet --out " +
                                 (dir / "q").string());
  ASSERT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.stderrText, "");
}

}  // namespace
