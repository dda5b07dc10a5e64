// fxhost says what it does: mistakes on the command line are errors that name
// the rule (exit 2) before anything is rendered, every file or folder written
// is printed, and a run whose standard error is not a terminal reports its
// progress in lines.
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

// An environment in which no ffmpeg can be found.
const char kNoFfmpeg[] = "PATH=/nonexistent-qiv-path";

fs::path Scratch(const char* name) {
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(FxhostMessages, MistakesAreErrorsNamingTheRuleAndNothingIsWritten) {
  const fs::path dir = Scratch("fxhost-messages");
  // Not a PNG, named like a video: only ffmpeg could read it.
  std::ofstream(dir / "clip.mp4") << "a video would be here";
  const std::string plugin = std::string(QIV_PLUGIN_PATH) + " --size 64x36";
  const std::string out = " --out " + (dir / "out.png").string();
  const struct {
    std::string args;
    std::string environment;
    const char* mentions[2];
  } cases[] = {
      // Values outside a parameter's range (Drip 0..1, Flow 0..3,
      // Motion_Decay 0..0.99, Vein_Scale 1..24) name the range.
      {" --set Drip=1.5", "", {"Drip", "0 .. 1"}},
      {" --set Drip=-0.01", "", {"Drip", "0 .. 1"}},
      {" --set Flow=3.5", "", {"Flow", "0 .. 3"}},
      {" --set \"Motion Decay\"=1", "", {"Motion_Decay", "0 .. 0.99"}},
      {" --set Vein_Scale=0.5", "", {"Vein_Scale", "1 .. 24"}},
      // A frame to write that the run never reaches.
      {" --frames 3 --write 1,3", "", {"--write", "0..2"}},
      {" --write 1", "", {"--write", "0..0"}},
      // Encoding without ffmpeg fails before rendering.
      {" --frames 2 --mp4 " + (dir / "a.mp4").string(), kNoFfmpeg, {"--mp4", "ffmpeg"}},
      {" --frames 2 --gif " + (dir / "a.gif").string(), kNoFfmpeg, {"--gif", "ffmpeg"}},
      // A video input without ffmpeg says that video needs it.
      {" --input " + (dir / "clip.mp4").string(), kNoFfmpeg, {"video", "needs ffmpeg"}},
      // Options that would be ignored.
      {" --sheet --gif " + (dir / "a.gif").string(), "", {"--sheet", "--gif"}},
      {" --realtime --frames 3 --write 0", "", {"--realtime", "--write"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + (c.environment.empty() ? "" : "  [" + c.environment + "]"));
    const RunResult run = Fxhost("render " + plugin + c.args + out, c.environment);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1)
        << run.stderrText;
    for (const char* word : c.mentions)
      EXPECT_NE(run.stderrText.find(word), std::string::npos) << run.stderrText;
    EXPECT_EQ(run.stdoutText, "");
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename(), "clip.mp4") << "written: " << entry.path();
  }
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
