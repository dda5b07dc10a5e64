// Every fxhost command takes the same mistakes the same way: one line on
// standard error naming what was wrong (the option, the value given, what it
// takes), nothing on standard output, nothing written, a non-zero exit before
// any frame is drawn. And what a user may mean by an unusual output name is
// done as meant.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/FxhostRun.h"
#include "tools/hostlib/Png.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using fxhosttest::Fxhost;
using fxhosttest::ReadText;
using fxhosttest::RunResult;

// An environment in which no ffmpeg can be found.
const char kNoFfmpeg[] = "PATH=/nonexistent-qiv-path";
// fxhost play needs a display; the mistakes are found before or after the
// window opens.
const char kDisplay[] = "xvfb-run -a -s '-screen 0 1280x720x24'";

// Sets or clears a file's immutable flag (root only); false when it cannot.
bool SetImmutable(const fs::path& file, bool on) {
  return std::system((std::string("chattr ") + (on ? "+i '" : "-i '") + file.string() +
                      "' 2>/dev/null").c_str()) == 0;
}

fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / name;
  // A run stopped halfway may have left a file immutable, which nothing
  // could remove.
  std::error_code ec;
  if (geteuid() == 0)
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
      if (!e.is_directory()) SetImmutable(e.path(), false);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0; }

// Frames in a video, counted by decoding it; -1 when ffprobe cannot read it.
int VideoFrames(const fs::path& video) {
  const fs::path out = video.string() + ".frames";
  const std::string command = "ffprobe -v error -count_frames -select_streams v:0 "
                              "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                              video.string() + "' >'" + out.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return -1;
  const std::string text = ReadText(out);
  return text.empty() ? -1 : std::atoi(text.c_str());
}

std::vector<fs::path> FilesUnder(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (!e.is_directory()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FxhostMistakes, OneLineNamingTheMistakeAndNothingWritten) {
  const fs::path dir = Scratch("fxhost-mistakes");
  const fs::path inputs = Scratch("fxhost-mistakes-inputs");
  std::ofstream(inputs / "text.png") << "not a png at all";
  std::ofstream(inputs / "empty.png");
  // Not a PNG, named like a video: only ffmpeg could read it.
  std::ofstream(inputs / "clip.mp4") << "a video would be here";
  std::ofstream(inputs / "a-file") << "not a folder";
  // A camera that never answers: an "ffmpeg" that only waits.
  fs::create_directories(inputs / "silent");
  std::ofstream(inputs / "silent" / "ffmpeg") << "#!/bin/sh\nexec sleep 60\n";
  fs::permissions(inputs / "silent" / "ffmpeg", fs::perms::owner_all);
  const std::string silentPath = "PATH=" + (inputs / "silent").string() + ":$PATH";

  // A folder nobody but its owner may write in. Root writes anywhere,
  // whatever the bits say, so as root those runs are made as nobody.
  fs::create_directories(inputs / "ro");
  fs::permissions(inputs / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  const std::string notOwner =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  // An earlier output that cannot be replaced: immutable, where root can
  // make it so.
  const fs::path kept = inputs / "kept.png";
  std::ofstream(kept) << "an earlier picture";
  const bool haveImmutable = geteuid() == 0 && SetImmutable(kept, true);
  struct ClearImmutable {
    fs::path file;
    bool on;
    ~ClearImmutable() {
      if (on) SetImmutable(file, false);
    }
  } clearKept{kept, haveImmutable};

  const std::string glorp = QIV_PLUGIN_PATH;
  const std::string render = "render " + glorp + " --size 64x36 --out " + (dir / "out.png").string();
  const std::string play = "play " + glorp;
  const std::string in = inputs.string() + "/";
  struct Case {
    std::string args;
    std::vector<std::string> mentions;
    std::string environment = "";
    std::string wrapper = "";
    // 2: a mistake of the command line or its inputs; 1: the plugin failed
    // (its own log may then be on standard output).
    int exitCode = 2;
  };
  std::vector<Case> cases = {
      // What cannot be loaded or read.
      {"render " + in + "missing.so", {"cannot load"}},
      {"render " + in + "text.png", {"cannot load"}},
      {"info " + in + "missing.so", {"cannot load"}},
      {"play " + in + "missing.so", {"cannot load"}, "", kDisplay},
      {render + " --input " + in + "missing.png", {"does not exist"}},
      {render + " --input " + in + "text.png", {"not a PNG"}},
      {render + " --input " + in + "empty.png", {"empty"}},
      {render + " --input " + in + "clip.mp4", {"video", "needs ffmpeg"}, kNoFfmpeg},
      {play + " --input " + in + "missing.png", {"does not exist"}, "", kDisplay},
      {play + " --input camera:/dev/video97", {"does not exist"}, "", kDisplay},
      {play + " --input camera:/dev/null", {"cannot be read"}, "", kDisplay},
      // A timeout, not a hang.
      {play + " --input camera:/dev/null", {"no picture within"}, silentPath, kDisplay},
      {"play " + std::string(QIV_TEST_PLUGIN_DIR) + "/no_main_effect.so --frames 1",
       {"instantiate"}, "", kDisplay, 1},
      {play, {"xvfb-run"}, "-u DISPLAY -u WAYLAND_DISPLAY"},
      // Parameters by name and value.
      {render + " --set Pallete=Gold", {"Pallete", "Palette"}},
      {render + " --set Palette=Golld", {"Golld", "Gold"}},
      {render + " --set Drip=lots", {"Drip", "number", "lots"}},
      {play + " --set Pallete=Gold", {"Palette"}, "", kDisplay},
      {play + " --set Drip=lots", {"number"}, "", kDisplay},
      // Values outside a parameter's range (Drip 0..1, Flow 0..3,
      // Motion_Decay 0..0.99, Vein_Scale 1..24) name the range.
      {render + " --set Drip=1.5", {"Drip", "0 .. 1"}},
      {render + " --set Drip=-0.01", {"Drip", "0 .. 1"}},
      {render + " --set Flow=3.5", {"Flow", "0 .. 3"}},
      {render + " --set \"Motion Decay\"=1", {"Motion_Decay", "0 .. 0.99"}},
      {render + " --set Vein_Scale=0.5", {"Vein_Scale", "1 .. 24"}},
      {play + " --set Drip=5", {"0 .. 1"}, "", kDisplay},
      // Options: each message names the option, the value and the rule, the
      // same in every command.
      {render + " --frobnicate", {"unknown option", "--frobnicate"}},
      {render + " --frmaes 3", {"unknown option", "did you mean --frames"}},
      {play + " --frobnicate", {"unknown option", "--frobnicate"}},
      {"info " + glorp + " --size 9x9", {"unknown option", "--size"}},
      {"info " + glorp + " " + glorp, {"one plugin only"}},
      {"render --size 64x36", {"no plugin given"}},
      {render + " --size 0x10", {"--size", "'0x10'", "1 to 65536"}},
      {render + " --fps fast", {"--fps", "'fast'", "from 1 to 1000"}},
      {render + " --frames -3", {"--frames", "'-3'", "from 1 to 1000000"}},
      {render + " --frames 1e3", {"--frames", "'1e3'", "whole number"}},
      {play + " --frames 1e3", {"--frames", "'1e3'", "whole number"}},
      {render + " --start soon", {"--start", "'soon'"}},
      {render + " --bpm 0", {"--bpm", "'0'", "from 1 to 1000"}},
      {play + " --bpm 0", {"--bpm", "'0'", "from 1 to 1000"}},
      {render + " --columns 65", {"--columns", "'65'", "from 1 to 64"}},
      {render + " --sheet --crop 10x10", {"--crop", "'10x10'", "WxH+X+Y"}},
      {render + " --sheet --crop 0x10+0+0", {"--crop", "'0x10+0+0'", "WxH+X+Y"}},
      {render + " --sheet --crop 10x10+60+0", {"--crop 10x10+60+0", "outside", "--size 64x36"}},
      {render + " --sheet --crop 64x36+0+1", {"--crop 64x36+0+1", "outside", "--size 64x36"}},
      {render + " --sheet --gap 257", {"--gap", "'257'", "from 0 to 256"}},
      {render + " --set Drip=", {"--set", "'Drip='", "NAME=VALUE"}},
      {play + " --set Drip=", {"--set", "'Drip='", "NAME=VALUE"}},
      {render + " --background -00001", {"--background", "'-00001'", "RRGGBB"}},
      {play + " --background -00001", {"--background", "'-00001'", "RRGGBB"}},
      {render + " --write 1,,2", {"--write", "'1,,2'"}},
      {render + " --quiet=yes", {"--quiet", "takes no value"}},
      {render + " --fps", {"--fps", "needs a value"}},
      {play + " --screenshot " + (dir / "s.png").string(), {"--screenshot", "--frames"}},
      // A frame to write that the run never reaches.
      {render + " --frames 3 --write 1,3", {"--write", "0..2"}},
      {render + " --write 1", {"--write", "0..0"}},
      // Encoding without ffmpeg fails before rendering.
      {render + " --frames 2 --mp4 " + (dir / "a.mp4").string(), {"--mp4", "ffmpeg"}, kNoFfmpeg},
      {render + " --frames 2 --gif " + (dir / "a.gif").string(), {"--gif", "ffmpeg"}, kNoFfmpeg},
      // Options that would be ignored.
      {render + " --sheet --gif " + (dir / "a.gif").string(), {"--sheet", "--gif"}},
      {render + " --realtime --frames 3 --write 0", {"--realtime", "--write"}},
      {render + " --crop 8x8+0+0", {"--crop", "--sheet"}},
      {render + " --gap 4", {"--gap", "--sheet"}},
      // Places that cannot be written, found before the first frame.
      {render + " --frames 60 --write last --out /proc/qiv-no-such/", {"cannot make the folder /proc/qiv-no-such"}},
      {render + " --out " + in + "a-file/x.png", {"a-file", "is not a folder"}},
      {render + " --frames 2 --mp4 /proc/qiv-no-such/a.mp4", {"/proc/qiv-no-such"}},
      {render + " --sheet --out " + dir.string() + "/", {"--sheet", "one PNG file"}},
      // The reason is the one the failing call gave.
      {render + " --out " + in + "ro/x.png",
       {"cannot write in the folder " + in + "ro", "Permission denied"}, "", notOwner},
      {render + " --out " + in + "ro/sub/",
       {"cannot make the folder " + in + "ro/sub", "Permission denied"}, "", notOwner},
      // Names that promise a format fxhost does not write; an encode over
      // one of the run's own frames.
      {render + " --out " + (dir / "x.jpg").string(), {"--out", "x.jpg", "PNG"}},
      {render + " --frames 2 --out " + (dir / "f").string() + "/ --mp4 " +
           (dir / "f" / "00000.png").string(),
       {"--mp4", "00000.png", ".mp4"}},
      {render + " --mp4 --", {"--mp4 --", ".mp4"}},
      {render + " --gif " + (dir / "a.mp4").string(), {"--gif", ".gif"}},
      // play's screenshot and recording, before the window opens.
      {play + " --frames 3 --screenshot /proc/shot.png", {"cannot write in the folder /proc"}, "",
       kDisplay},
      {play + " --frames 3 --record /proc/rec.mp4", {"cannot write in the folder /proc"}, "",
       kDisplay},
      {play + " --frames 3 --screenshot " + in + "ro/shot.png",
       {"cannot write in the folder " + in + "ro", "Permission denied"}, "", notOwner},
      {play + " --frames 3 --record " + (dir / "rec.mov").string(), {"--record", ".mp4"}, "",
       kDisplay},
      {play + " --frames 3 --screenshot " + (dir / "shot.jpg").string(), {"--screenshot", ".png"},
       "", kDisplay},
      // Sizes the GL cannot draw or memory cannot hold: one line naming the size.
      {render + " --size 16x32768", {"--size 16x32768", "larger than this GL can draw"}},
      // A plugin that cannot draw its first frame at a size.
      {"render " + std::string(QIV_TEST_PLUGIN_DIR) + "/failing_frame_effect.so --size 64x36 --out " +
           (dir / "out.png").string(),
       {"--size 64x36", "first frame"}},
      // The same line whichever allocation runs out first: the driver's
      // threads take address space of their own, one set per core unless
      // LP_NUM_THREADS says otherwise.
      {render + " --size 16384x16384", {"not enough memory", "--size 16384x16384"}, "",
       "ulimit -v 3000000;"},
      {render + " --size 16384x16384", {"not enough memory", "--size 16384x16384"},
       "LP_NUM_THREADS=1", "ulimit -v 3000000;"},
      {render + " --size 16384x16384", {"not enough memory", "--size 16384x16384"},
       "LP_NUM_THREADS=16", "ulimit -v 3000000;"},
  };
  if (haveImmutable) {
    cases.push_back({render + " --out " + kept.string(),
                     {"cannot replace " + kept.string(), "Operation not permitted"}});
    cases.push_back({play + " --frames 3 --screenshot " + kept.string(),
                     {"cannot replace " + kept.string(), "Operation not permitted"}, "", kDisplay});
  } else {
    std::printf("note: the cases of an immutable earlier output need root and chattr +i\n");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + (c.environment.empty() ? "" : "  [" + c.environment + "]") +
                 (c.wrapper.empty() ? "" : "  {" + c.wrapper + "}"));
    const RunResult run = Fxhost(c.args, c.environment, c.wrapper);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1)
        << run.stderrText;
    for (const std::string& word : c.mentions)
      EXPECT_NE(run.stderrText.find(word), std::string::npos) << run.stderrText;
    if (c.exitCode == 2) {
      EXPECT_EQ(run.stdoutText, "");
    }
    for (const fs::path& file : FilesUnder(dir)) ADD_FAILURE() << "written: " << file;
    EXPECT_TRUE(fs::is_empty(inputs / "ro"));
    EXPECT_EQ(ReadText(kept), "an earlier picture");
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // What fxhost printed was read and then taken away.
  for (const auto& e : fs::directory_iterator(QIV_TEST_OUTPUT_DIR))
    EXPECT_NE(e.path().filename().string().rfind(
                  "fxhost-OneLineNamingTheMistakeAndNothingWritten-" + std::to_string(getpid()), 0),
              0u)
        << "left: " << e.path();
}

// Unusual output names do what they say; nothing is a format string.
TEST(FxhostMistakes, OutputNamesAreTakenAsMeant) {
  const fs::path dir = Scratch("fxhost-names");
  const std::string glorp = QIV_PLUGIN_PATH;
  const std::string render = "render " + glorp + " --size 32x18 --quiet";
  const std::string d = dir.string() + "/";
  const struct {
    std::string args;
    std::vector<std::string> files;  // under dir, exactly these
    std::string printed;
  } cases[] = {
      // '%' is a frame number only as %d or %0Nd; other '%' signs are letters.
      {render + " --out '" + d + "x%s%n%s.png'", {"x%s%n%s.png"}, d + "x%s%n%s.png\n"},
      {render + " --out '" + d + "100%.png'", {"100%.png"}, d + "100%.png\n"},
      {render + " --frames 3 --write 0,2 --out '" + d + "f%03d.png'", {"f000.png", "f002.png"},
       d + "f%03d.png (2 frames)\n"},
      // A name ending in '/' is a folder, however many frames go there.
      {render + " --out " + d + "one/", {"one/00000.png"}, d + "one/00000.png\n"},
      // --sheet before the plugin path takes it as the plugin, not as the
      // sheet's parameter.
      {"render --sheet " + glorp + " --size 32x18 --frames 1 --quiet --columns 5 --out " + d +
           "sheet.png",
       {"sheet.png"}, d + "sheet.png\n"},
      {render + " --sheet=Palette=Gold,Ice --out " + d + "two.png", {"two.png"}, d + "two.png\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(dir);
    const RunResult run = Fxhost(c.args);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_EQ(run.stdoutText, c.printed);
    std::vector<fs::path> expected;
    for (const std::string& f : c.files) expected.push_back(dir / f);
    EXPECT_EQ(FilesUnder(dir), expected);
    for (const fs::path& f : expected) {
      fxhost::Image image;
      std::string error;
      EXPECT_TRUE(fxhost::ReadPng(f.string(), &image, &error)) << f << ": " << error;
    }
  }
}

// Lines of `text` that start with `prefix`.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

// What a user would not guess from the command line is said once on
// standard error, and not at all with --quiet: an input stretched to
// another size or shape, a folder shorter than the run started again, an MP4
// one pixel larger than an odd --size.
TEST(FxhostMistakes, SurprisesAreSaidOnce) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are installed by tools/bootstrap.sh";
  const fs::path dir = Scratch("fxhost-surprises");
  auto picture = [&](const fs::path& file, int w, int h) {
    fs::create_directories(file.parent_path());
    fxhost::Image image(w, h);
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(file.string(), image, &error)) << error;
  };
  picture(dir / "two" / "00000.png", 64, 36);
  picture(dir / "two" / "00001.png", 64, 36);
  // The same shape twice as large: only the size differs.
  picture(dir / "sizes" / "00000.png", 64, 36);
  picture(dir / "sizes" / "00001.png", 128, 72);
  picture(dir / "square.png", 36, 36);
  const std::string render = "render " + std::string(QIV_PLUGIN_PATH) + " --out " +
                             (dir / "out").string() + "/";
  const struct {
    std::string args;
    std::vector<std::string> said;  // each line once, in this order
  } cases[] = {
      {render + " --size 64x36 --frames 5 --input " + (dir / "two").string(),
       {"fxhost render: the input has 2 frames; from frame 2 on it is shown again from its first"}},
      {render + " --size 64x36 --frames 2 --input " + (dir / "sizes").string(),
       {"fxhost render: input frame 1 is 128x72, the first is 64x36: every frame is stretched to "
        "fill the output"}},
      {render + " --size 64x36 --frames 2 --input " + (dir / "square.png").string(),
       {"fxhost render: the input is 36x36, another shape than --size 64x36: it is stretched to "
        "fill the output"}},
      {render + " --size 33x19 --frames 2 --mp4 " + (dir / "odd.mp4").string(),
       {"fxhost render: " + (dir / "odd.mp4").string() +
        " is 34x20, one pixel larger than --size 33x19 where a side is odd (H.264 takes even "
        "sides only); the added edge is black"}},
      {render + " --quiet --size 33x19 --frames 5 --input " + (dir / "two").string() + " --mp4 " +
           (dir / "quiet.mp4").string(),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(dir / "out");
    const RunResult run = Fxhost(c.args);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    // Progress lines say "rendering"; the rest is what was said.
    EXPECT_EQ(LinesStarting(run.stderrText, "fxhost render:"), c.said) << run.stderrText;
  }
}

// A video holds exactly the frames this run wrote, in order: one frame is a
// one-frame video, gaps are closed, and frames left in the folder by an
// earlier run are not in it.
TEST(FxhostMistakes, VideosHoldExactlyTheFramesWritten) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are installed by tools/bootstrap.sh";
  const fs::path dir = Scratch("fxhost-videos");
  const std::string render = "render " + std::string(QIV_PLUGIN_PATH) + " --size 32x18 --quiet";
  // An earlier run's frames in the folder the next run writes into.
  fs::create_directories(dir / "gaps");
  for (const char* name : {"00001.png", "00003.png", "00004.png"})
    fs::copy_file(fs::path(QIV_REFERENCE_DIR) / "defaults.png", dir / "gaps" / name);
  const struct {
    std::string args;
    std::string video;
    int frames;
  } cases[] = {
      {render + " --out " + (dir / "one.png").string() + " --mp4 " + (dir / "one.mp4").string(),
       "one.mp4", 1},
      {render + " --frames 6 --write 0,2,5 --out " + (dir / "gaps").string() + "/ --mp4 " +
           (dir / "gaps.mp4").string(),
       "gaps.mp4", 3},
      {render + " --frames 3 --out " + (dir / "gif").string() + "/ --gif " +
           (dir / "three.gif").string(),
       "three.gif", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult run = Fxhost(c.args);
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_NE(run.stdoutText.find(c.video), std::string::npos) << run.stdoutText;
    EXPECT_EQ(VideoFrames(dir / c.video), c.frames);
  }
}

// SIGINT (Ctrl-C) or SIGTERM during a render: the frame in hand is finished,
// every file under its final name is whole, no temporary is left (nor the
// folder of a decoded video input), what was written is printed, exit 130.
TEST(FxhostMistakes, AnInterruptedRenderLeavesOnlyWholeFiles) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are installed by tools/bootstrap.sh";
  const fs::path dir = Scratch("fxhost-interrupt");
  const fs::path temp = Scratch("fxhost-interrupt-tmp");
  // A short video input, decoded into a folder under TMPDIR.
  const RunResult made = Fxhost("render " + std::string(QIV_PLUGIN_PATH) +
                                " --size 64x36 --frames 4 --quiet --out " +
                                (dir / "src").string() + "/ --mp4 " + (dir / "in.mp4").string());
  ASSERT_EQ(made.exitCode, 0) << made.stderrText;
  fs::remove_all(dir / "src");

  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    const fs::path out = dir / "seq";
    fs::remove_all(out);
    const std::string tmpdir = "TMPDIR=" + temp.string();
    const std::string outFile = (dir / "stdout").string(), errFile = (dir / "stderr").string();
    std::vector<std::string> args = {"env",      tmpdir,    QIV_FXHOST_PATH,   "render",
                                     QIV_PLUGIN_PATH, "--input", (dir / "in.mp4").string(),
                                     "--size",   "64x36",   "--frames",        "100000",
                                     "--quiet",  "--out",   out.string() + "/"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "env", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Once the first frame is written, as a user would press Ctrl-C mid-run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(out / "00000.png") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(out / "00000.png"));
    kill(pid, signal);
    // A render that ignored the signal would run for hours: a minute, then
    // it is ended and the test fails.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 600 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "fxhost went on rendering after the signal";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::vector<fs::path> files = FilesUnder(out);
    ASSERT_FALSE(files.empty());
    for (const fs::path& f : files) {
      EXPECT_EQ(f.filename().string().find(".part-"), std::string::npos) << "left: " << f;
      fxhost::Image image;
      std::string error;
      EXPECT_TRUE(fxhost::ReadPng(f.string(), &image, &error)) << f << ": " << error;
    }
    EXPECT_LT(files.size(), 100000u);
    EXPECT_EQ(ReadText(outFile), out.string() + "/ (" + std::to_string(files.size()) + " frame" +
                                     (files.size() == 1 ? "" : "s") + ")\n");
    EXPECT_NE(ReadText(errFile).find("interrupted"), std::string::npos) << ReadText(errFile);
    EXPECT_TRUE(fs::is_empty(temp)) << "the decoded video's folder is left in " << temp;
  }
}

}  // namespace
