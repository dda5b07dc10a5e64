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

// A small picture with a transparent corner (so no note on opaque input).
void WritePicture(const fs::path& file, int w, int h, bool opaque = false) {
  fs::create_directories(file.parent_path());
  fxhost::Image image(w, h);
  for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  if (!opaque) image.pixels[3] = 0;
  std::string error;
  ASSERT_TRUE(fxhost::WritePng(file.string(), image, &error)) << error;
}

// Every file under `dir` with its size and modification time, to prove that
// nothing there was changed.
std::vector<std::string> Snapshot(const fs::path& dir) {
  std::vector<std::string> state;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    std::error_code look;
    if (e.is_directory(look) || e.is_symlink(look)) {
      state.push_back(e.path().string());
      continue;
    }
    state.push_back(e.path().string() + " " + std::to_string(fs::file_size(e.path(), look)) + " " +
                    std::to_string(fs::last_write_time(e.path(), look).time_since_epoch().count()));
  }
  std::sort(state.begin(), state.end());
  return state;
}

// Hidden scratch files fxhost makes beside its outputs (".NAME.part-PID",
// ".NAME.frames-PID", ...) and anything of fxhost's in a temporary folder.
std::vector<fs::path> LeftBehind(const fs::path& dir) {
  std::vector<fs::path> left;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if ((name.size() > 1 && name[0] == '.') || name.rfind("fxhost-", 0) == 0) left.push_back(e.path());
  }
  return left;
}

TEST(FxhostMistakes, OneLineNamingTheMistakeAndNothingWritten) {
  const fs::path dir = Scratch("fxhost-mistakes");
  const fs::path inputs = Scratch("fxhost-mistakes-inputs");
  // Where a row's own frames may go when it is the video that must fail.
  const fs::path side = Scratch("fxhost-mistakes-side");
  // Temporary files of fxhost and of ffmpeg go here, and none may stay.
  const fs::path temp = Scratch("fxhost-mistakes-tmp");
  // Source frames, a picture, a link to them and a video made of them.
  for (int i = 0; i < 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d.png", i);
    WritePicture(inputs / "clip" / name, 16, 10);
  }
  fs::create_directory_symlink(inputs / "clip", inputs / "alias");
  const bool haveFfmpeg = HaveFfmpeg();
  if (haveFfmpeg) {
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -framerate 30 -i '" +
                           (inputs / "clip").string() + "/%05d.png' -pix_fmt yuv420p '" +
                           (inputs / "clip.mp4").string() + "'").c_str()),
              0);
  }
  // An ffmpeg that writes one frame only, and one that exits 0 after writing
  // a broken file: what ffmpeg does itself when the disk fills as it writes
  // the index.
  fs::create_directories(inputs / "short");
  // (Only an encode into an MP4 is cut short: play's lossless stream is not.)
  std::ofstream(inputs / "short" / "ffmpeg")
      << "#!/bin/bash\nreal=$(PATH=${PATH#*:} command -v ffmpeg)\n"
         "if [[ \"${@: -1}\" == *.mp4 ]]; then exec \"$real\" \"${@:1:$#-1}\" -frames:v 1 \"${@: -1}\"; fi\n"
         "exec \"$real\" \"$@\"\n";
  fs::permissions(inputs / "short" / "ffmpeg", fs::perms::owner_all);
  fs::create_directories(inputs / "broken");
  // It also notes where its messages go: beside the video, not in /tmp.
  const fs::path where = Scratch("fxhost-mistakes-where") / "log";
  std::ofstream(inputs / "broken" / "ffmpeg")
      << "#!/bin/bash\nreadlink /proc/$$/fd/2 >>'" << where.string()
      << "'\necho 'half a video' >\"${@: -1}\"\n";
  fs::permissions(inputs / "broken" / "ffmpeg", fs::perms::owner_all);
  const std::string shortPath = "PATH=" + (inputs / "short").string() + ":$PATH";
  const std::string brokenPath = "PATH=" + (inputs / "broken").string() + ":$PATH";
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
    // What a mistake of exit 2 prints: nothing, unless frames were written
    // before the video that failed.
    std::string printed = "";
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
      // Sizes the check let through that then failed on a later frame.
      {render + " --size 9500x9500 --frames 3", {"not enough memory", "--size 9500x9500"},
       "LP_NUM_THREADS=1", "ulimit -v 3000000;"},
      {render + " --size 10200x10200 --frames 3", {"not enough memory", "--size 10200x10200"},
       "LP_NUM_THREADS=1", "ulimit -v 3000000;"},
      // An output that is, lies inside or holds the input: refused before
      // the first frame, links followed.
      {render + " --frames 3 --input " + in + "clip --out " + in + "clip/",
       {"--out", "is the input " + in + "clip"}},
      {render + " --frames 3 --input " + in + "clip --out " + in + "alias/",
       {"--out", "is the input"}},
      {render + " --frames 3 --input " + in + "clip/ --out " + in + "clip/again/",
       {"--out", "lies inside the input"}},
      {render + " --input " + in + "alias/00001.png --out " + in + "clip/00001.png",
       {"--out", "is the input"}},
      {render + " --frames 3 --input " + in + "clip/00001.png --out " + in + "clip/",
       {"--out", "holds the input"}},
      {render + " --frames 3 --input " + in + "clip --out '" + in + "clip/f%03d.png'",
       {"--out", "frames in " + in + "clip/", "is the input"}},
      {render + " --frames 2 --input " + in + "clip --out " + side.string() + "/ --mp4 " + in +
           "clip/a.mp4",
       {"--mp4", "lies inside the input"}},
      {render + " --frames 2 --input " + in + "clip.mp4 --out " + side.string() + "/ --mp4 " + in +
           "clip.mp4",
       {"--mp4", "is the input"}},
      {render + " --sheet --input " + in + "clip/00000.png --out " + in + "alias/00000.png",
       {"--out", "is the input"}},
      {play + " --input " + in + "clip --frames 1 --screenshot " + in + "clip/00000.png",
       {"--screenshot", "lies inside the input"}, "", kDisplay},
      {play + " --input " + in + "clip.mp4 --frames 1 --record " + in + "clip.mp4",
       {"--record", "is the input"}, "", kDisplay},
      // A value left out does not take the next option as the value.
      {render + " --input --out " + (dir / "o").string() + "/",
       {"--input needs a value", "'--out' is an option"}},
      {play + " --record --frames 3", {"--record needs a value", "'--frames' is an option"}, "",
       kDisplay},
      // Names far from any: the names there are.
      {render + " --set Zzzzzzzz=1", {"unknown parameter 'Zzzzzzzz'", "there are:", "Palette",
                                      "Render_Scale"}},
      {render + " --set Palette=Zzzzzz", {"no option 'Zzzzzz'", "there are:", "\"Rainbow Metal\"",
                                          "\"Ice\""}},
      {render + " --sheet=Zzzzzzzz", {"--sheet: unknown parameter", "there are:", "Mask_Source"}},
      {play + " --set Zzzzzzzz=1", {"there are:", "Palette"}, "", kDisplay},
      // A full disk (here a file-size limit, which fails a write the same
      // way): one line naming the file asked for, not its temporary, exit 2.
      {render + " --size 256x144 --frames 2 --out " + (dir / "full").string() + "/",
       {"full/00000.png", "File too large"}, "", "ulimit -f 1;"},
      {render + " --size 256x144 --out " + (dir / "full.png").string(),
       {"full.png", "File too large"}, "", "ulimit -f 1;"},
  };
  if (haveFfmpeg) {
    // ffmpeg exits 0 though the disk filled as it closed the file: the
    // video is read back, found broken, removed.
    const std::string frames = " --quiet --out " + side.string() + "/";
    cases.push_back({render + frames + " --frames 120 --mp4 " + (dir / "full.mp4").string(),
                     {"could not write " + (dir / "full.mp4").string(), "File too large"}, "",
                     "ulimit -f 8;", 2, side.string() + "/ (120 frames)\n"});
    cases.push_back({render + frames + " --frames 3 --mp4 " + (dir / "short.mp4").string(),
                     {"wrote 1 of the 3 frames", (dir / "short.mp4").string(), "not kept"},
                     shortPath, "", 2, side.string() + "/ (3 frames)\n"});
    cases.push_back({render + frames + " --frames 3 --gif " + (dir / "broken.gif").string(),
                     {"could not write " + (dir / "broken.gif").string()}, brokenPath, "", 2,
                     side.string() + "/ (3 frames)\n"});
    cases.push_back({play + " --frames 3 --record " + (dir / "short.mp4").string(),
                     {"wrote 1 of the 3 frames", (dir / "short.mp4").string(), "not kept"},
                     shortPath, kDisplay});
  }
  if (haveImmutable) {
    cases.push_back({render + " --out " + kept.string(),
                     {"cannot replace " + kept.string(), "Operation not permitted"}});
    cases.push_back({play + " --frames 3 --screenshot " + kept.string(),
                     {"cannot replace " + kept.string(), "Operation not permitted"}, "", kDisplay});
  } else {
    std::printf("note: the cases of an immutable earlier output need root and chattr +i\n");
  }
  const std::vector<std::string> sources = Snapshot(inputs);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + (c.environment.empty() ? "" : "  [" + c.environment + "]") +
                 (c.wrapper.empty() ? "" : "  {" + c.wrapper + "}"));
    const RunResult run =
        Fxhost(c.args, (c.environment.empty() ? "" : c.environment + " ") + "TMPDIR=" + temp.string(),
               c.wrapper);
    // The file asked for is named, never the temporary it was written as.
    EXPECT_EQ(run.stderrText.find(".part-"), std::string::npos) << run.stderrText;
    EXPECT_EQ(Snapshot(inputs), sources) << "an input was changed";
    for (const fs::path& file : LeftBehind(side)) ADD_FAILURE() << "left: " << file;
    for (const fs::path& file : FilesUnder(temp)) ADD_FAILURE() << "left: " << file;
    fs::remove_all(side);
    fs::create_directories(side);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1)
        << run.stderrText;
    for (const std::string& word : c.mentions)
      EXPECT_NE(run.stderrText.find(word), std::string::npos) << run.stderrText;
    if (c.exitCode == 2) {
      EXPECT_EQ(run.stdoutText, c.printed);
    }
    for (const fs::path& file : FilesUnder(dir)) ADD_FAILURE() << "written: " << file;
    EXPECT_TRUE(fs::is_empty(inputs / "ro"));
    EXPECT_EQ(ReadText(kept), "an earlier picture");
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  if (haveFfmpeg) {
    EXPECT_EQ(ReadText(where).rfind((dir / ".broken.log-").string(), 0), 0u)
        << "ffmpeg's log is not beside the video: " << ReadText(where);
  }
  // What fxhost printed was read and then taken away.
  for (const auto& e : fs::directory_iterator(QIV_TEST_OUTPUT_DIR))
    EXPECT_NE(e.path().filename().string().rfind(
                  "fxhost-OneLineNamingTheMistakeAndNothingWritten-" + std::to_string(getpid()), 0),
              0u)
        << "left: " << e.path();
}

// Under an address-space limit, a size the memory check lets through renders
// every frame, however many threads the driver runs (each of which would
// otherwise reserve a heap of its own after the check): the run is either
// refused before the first frame or written whole. With Debian 12's Mesa, 15
// threads at this size passed the check and then failed a frame.
TEST(FxhostMistakes, TheMemoryCheckHoldsForTheSizesItLetsThrough) {
  const fs::path dir = Scratch("fxhost-memory");
  for (const char* threads : {"1", "15", "16"}) {
    SCOPED_TRACE(std::string("LP_NUM_THREADS=") + threads);
    fs::remove_all(dir);
    const RunResult run =
        Fxhost("render " + std::string(QIV_PLUGIN_PATH) + " --size 3500x3500 --frames 2 --quiet --out " +
                   dir.string() + "/",
               std::string("LP_NUM_THREADS=") + threads, "ulimit -v 3000000;");
    if (run.exitCode == 2 && run.stderrText.find("address space") != std::string::npos) {
      EXPECT_TRUE(FilesUnder(dir).empty()) << "refused, but after writing";
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_EQ(FilesUnder(dir).size(), 2u) << run.stderrText;
  }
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
  WritePicture(dir / "two" / "00000.png", 64, 36);
  WritePicture(dir / "two" / "00001.png", 64, 36);
  // The same shape twice as large: only the size differs.
  WritePicture(dir / "sizes" / "00000.png", 64, 36);
  WritePicture(dir / "sizes" / "00001.png", 128, 72);
  WritePicture(dir / "square.png", 36, 36);
  // Unkeyed footage: not one transparent pixel.
  WritePicture(dir / "unkeyed" / "00000.png", 64, 36, true);
  WritePicture(dir / "unkeyed" / "00001.png", 64, 36, true);
  // A folder of frames with other files in it.
  WritePicture(dir / "mixed" / "00000.png", 64, 36);
  std::ofstream(dir / "mixed" / "notes.txt") << "shot on a Tuesday";
  std::ofstream(dir / "mixed" / "00001.jpg") << "not a frame";
  const std::string unkeyed =
      "fxhost render: the input has no transparent pixel, so the whole frame is taken as the "
      "performer and coated; key the clip upstream (a keyer that leaves the background "
      "transparent), or --set \"Mask Source=Luma Key\" to key it by brightness, or --set "
      "\"Scope=Full Frame\" when a whole-frame coat is meant";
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
      // Said once, however many frames, with the plugin's own names for the
      // settings that key; not said when they already key or ask for the
      // whole frame.
      {render + " --size 64x36 --frames 2 --input " + (dir / "unkeyed").string(), {unkeyed}},
      {render + " --size 64x36 --input " + (dir / "unkeyed" / "00000.png").string(), {unkeyed}},
      {render + " --size 64x36 --input builtin-unkeyed", {unkeyed}},
      {render + " --size 64x36 --input " + (dir / "unkeyed").string() + " --set 'Mask Source=Luma Key'",
       {}},
      {render + " --size 64x36 --input " + (dir / "unkeyed").string() + " --set Scope=0", {}},
      {render + " --quiet --size 64x36 --input " + (dir / "unkeyed").string(), {}},
      {render + " --size 64x36 --frames 2 --input " + (dir / "mixed").string(),
       {"fxhost render: the input folder " + (dir / "mixed").string() +
            " holds 2 files that are not PNG (00001.jpg, notes.txt); only its .png file is a "
            "frame",
        "fxhost render: the input has 1 frame; from frame 1 on it is shown again from its first"}},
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

// Starts `args` with its standard output and error in files; its pid.
pid_t Spawn(std::vector<std::string> args, const fs::path& out, const fs::path& err) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits up to `seconds` for `pid`: its wait status, or -1 after killing it.
int WaitFor(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 10; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// SIGINT (Ctrl-C) or SIGTERM during a render: the frame in hand is finished,
// every file under its final name is whole, the video asked for holds every
// frame written, no temporary is left (nor the folder of a decoded video
// input), what was written is printed, exit 130.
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
    const fs::path out = dir / "seq", video = dir / "interrupted.mp4";
    fs::remove_all(out);
    fs::remove(video);
    const std::string tmpdir = "TMPDIR=" + temp.string();
    const std::string outFile = (dir / "stdout").string(), errFile = (dir / "stderr").string();
    std::vector<std::string> args = {"env",      tmpdir,    QIV_FXHOST_PATH,   "render",
                                     QIV_PLUGIN_PATH, "--input", (dir / "in.mp4").string(),
                                     "--size",   "64x36",   "--frames",        "100000",
                                     "--quiet",  "--out",   out.string() + "/",
                                     "--mp4",    video.string()};
    const pid_t pid = Spawn(args, outFile, errFile);
    ASSERT_GT(pid, 0);
    // Once the first frame is written, as a user would press Ctrl-C mid-run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(out / "00000.png") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(out / "00000.png"));
    // The decoded input lies beside the output, not in the temporary folder.
    EXPECT_TRUE(fs::is_empty(temp)) << "fxhost writes in " << temp;
    kill(pid, signal);
    // A render that ignored the signal would run for hours: a minute, then
    // it is ended and the test fails.
    const int status = WaitFor(pid, 60);
    ASSERT_NE(status, -1) << "fxhost went on rendering after the signal";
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
    const std::string frames = std::to_string(files.size()) + " frame" + (files.size() == 1 ? "" : "s");
    EXPECT_EQ(ReadText(outFile), out.string() + "/ (" + frames + ")\n" + video.string() + "\n");
    EXPECT_NE(ReadText(errFile).find("interrupted"), std::string::npos) << ReadText(errFile);
    EXPECT_NE(ReadText(errFile).find("holds the " + frames + " written before the interruption"),
              std::string::npos)
        << ReadText(errFile);
    EXPECT_EQ(VideoFrames(video), static_cast<int>(files.size()));
    EXPECT_TRUE(fs::is_empty(temp)) << "a temporary file is left in " << temp;
    for (const fs::path& f : LeftBehind(dir)) ADD_FAILURE() << "left: " << f;
  }
}

// SIGTERM to fxhost play while it decodes a video input (before any
// window): the decode it waits for is finished, its frames, which lie beside
// the screenshot, are taken away with the folder made for it, exit 130.
TEST(FxhostMistakes, PlayStoppedWhileDecodingLeavesNothing) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are installed by tools/bootstrap.sh";
  const fs::path dir = Scratch("fxhost-play-decode");
  const fs::path video = dir / "long.mp4", shots = dir / "shots";
  // Long enough that its decode is still going when the signal comes.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x360:rate=30 "
                         "-t 20 -pix_fmt yuv420p '" + video.string() + "'").c_str()),
            0);
  // No window is reached: the display is only looked up after the decode.
  const pid_t pid = Spawn({"env", "DISPLAY=:qiv-none", QIV_FXHOST_PATH, "play", QIV_PLUGIN_PATH,
                           "--input", video.string(), "--frames", "1", "--screenshot",
                           (shots / "shot.png").string()},
                          dir / "stdout", dir / "stderr");
  ASSERT_GT(pid, 0);
  bool decoding = false;
  for (int i = 0; i < 1000 && !decoding; ++i) {
    for (const fs::path& f : FilesUnder(dir))
      decoding = decoding || f.parent_path().filename().string().find(".video-") != std::string::npos;
    if (!decoding) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(decoding) << ReadText(dir / "stderr");
  kill(pid, SIGTERM);
  const int status = WaitFor(pid, 120);
  ASSERT_NE(status, -1) << "fxhost play did not end";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal, leaving its scratch";
  EXPECT_EQ(WEXITSTATUS(status), 130) << ReadText(dir / "stderr");
  EXPECT_NE(ReadText(dir / "stderr").find("interrupted"), std::string::npos)
      << ReadText(dir / "stderr");
  EXPECT_FALSE(fs::exists(shots)) << "the folder made for the screenshot is left";
  for (const fs::path& f : LeftBehind(dir)) ADD_FAILURE() << "left: " << f;
}

}  // namespace


// `xvfb-run fxhost play --record` at a terminal: Ctrl-C signals the whole
// group, and the X server may end before fxhost sees its own signal; or the
// display goes away by itself. Either way the recording is finished from
// what was recorded into a whole video, the scratch files beside it and in
// the temporary folder are gone, and the exit says why (130 for the signal).
TEST(FxhostMistakes, ARecordingOutlivesItsDisplay) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are installed by tools/bootstrap.sh";
  const fs::path dir = Scratch("fxhost-lost-display");
  const fs::path logs = Scratch("fxhost-lost-display-logs");
  const fs::path temp = Scratch("fxhost-lost-display-tmp");
  for (const bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "SIGINT to fxhost and the X server" : "the X server ends alone");
    const fs::path movie = dir / "recording.mp4";
    fs::remove(movie);
    // A server of this test's own, so that it can be ended; it writes the
    // display it took.
    const pid_t server = Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "320x180x24",
                                "-nolisten", "tcp"},
                               logs / "display", logs / "server.err");
    ASSERT_GT(server, 0);
    std::string display;
    for (int i = 0; i < 200 && (display = ReadText(logs / "display")).find('\n') == std::string::npos;
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(display.find('\n'), std::string::npos) << ReadText(logs / "server.err");
    display = ":" + display.substr(0, display.find('\n'));
    const pid_t play = Spawn({"env", "DISPLAY=" + display, "TMPDIR=" + temp.string(),
                              QIV_FXHOST_PATH, "play", QIV_PLUGIN_PATH, "--size", "160x90",
                              "--record", movie.string()},
                             logs / "stdout", logs / "stderr");
    ASSERT_GT(play, 0);
    // Recording: its lossless stream is beside the file; a few seconds of it.
    bool recording = false;
    for (int i = 0; i < 600 && !recording; ++i) {
      for (const fs::path& f : FilesUnder(dir))
        recording = recording || f.filename().string().find(".stream-") != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(recording) << ReadText(logs / "stderr");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (interrupt) kill(play, SIGINT);
    kill(server, interrupt ? SIGINT : SIGTERM);
    WaitFor(server, 30);
    const int status = WaitFor(play, 120);
    ASSERT_NE(status, -1) << "fxhost play did not end";
    ASSERT_TRUE(WIFEXITED(status)) << ReadText(logs / "stderr");
    EXPECT_EQ(WEXITSTATUS(status), interrupt ? 130 : 1) << ReadText(logs / "stderr");
    EXPECT_NE(ReadText(logs / "stdout").find("recorded " + movie.string() + " at "),
              std::string::npos)
        << ReadText(logs / "stdout") << ReadText(logs / "stderr");
    EXPECT_GT(VideoFrames(movie), 0);
    fs::remove(movie.string() + ".frames");
    EXPECT_EQ(FilesUnder(dir), std::vector<fs::path>{movie});
    EXPECT_TRUE(fs::is_empty(temp)) << "a temporary file is left in " << temp;
  }
}
