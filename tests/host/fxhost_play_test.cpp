// fxhost play as a user runs it, on a virtual X display (xvfb-run): the
// window shows the effect and the panel, the panel says what plugMain says,
// and every bad input is one line on standard error and a non-zero exit.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plugins/SlowEffect.h"
#include "tools/hostlib/PluginLibrary.h"
#include "tools/hostlib/Png.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

namespace fs = std::filesystem;

const fs::path kOut = fs::path(QIV_TEST_OUTPUT_DIR) / "fxhost-play";
// The picture tests: 640x360 window, the panel at its default place and width.
constexpr int kWidth = 640, kHeight = 360;
constexpr int kPanelRight = 8 + 250;
constexpr int kFrames = 3;

struct PlayRun {
  int exitCode = -1;
  std::string out, err;
  double seconds = 0.0;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// fxhost with `args`; `display` runs it on its own virtual X screen; `env`
// is a list of NAME=VALUE words for its environment.
PlayRun Fxhost(const std::string& args, bool display = true, const std::string& env = "") {
  fs::create_directories(kOut);
  // Per test, so tests may run side by side; a parameterised test's name
  // holds a '/'.
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(test.begin(), test.end(), '/', '-');
  const fs::path out = kOut / (test + ".stdout"), err = kOut / (test + ".stderr");
  fs::remove(out);
  fs::remove(err);
  const std::string prefix =
      display ? "xvfb-run -a -s '-screen 0 1280x720x24' env " : "env -u DISPLAY -u WAYLAND_DISPLAY ";
  const std::string command = prefix + env + " " + QIV_FXHOST_PATH + " " + args + " >" + out.string() +
                              " 2>" + err.string() + " </dev/null";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  PlayRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(out);
  run.err = ReadText(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

fxhost::Image Load(const fs::path& path) {
  fxhost::Image image;
  std::string error;
  EXPECT_TRUE(fxhost::ReadPng(path.string(), &image, &error)) << error;
  return image;
}


int MaxChannelDiff(const uint8_t* a, const uint8_t* b) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int{a[c]} - int{b[c]}));
  return d;
}

// Share of the pixels of columns [x0, x1) that differ by more than `tolerance`.
double DifferingShare(const fxhost::Image& a, const fxhost::Image& b, int x0, int x1,
                      int tolerance) {
  int differ = 0, total = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = x0; x < x1; ++x, ++total)
      if (MaxChannelDiff(a.At(x, y), b.At(x, y)) > tolerance) ++differ;
  return total ? static_cast<double>(differ) / total : 0.0;
}

const std::string kSets = " --set Palette=Gold --set Flow=1.2 --set Render_Scale=Full";

// The window over white, against `fxhost render` of the same frames over
// white, run as the settings line play printed says: right of the panel the
// two must agree (the output is shown where it
// was drawn, the right way up, composited as premultiplied colour); the
// panel's area must differ. The plugin's GL state contract is checked on
// every call (a fault is a line on standard error and exit 1).
TEST(FxhostPlay, WindowShowsTheEffectAndThePanel) {
  const fs::path shot = kOut / "play-white.png", rendered = kOut / "render-white.png";
  fs::remove(shot);
  fs::remove(rendered);
  const std::string plugin = QIV_PLUGIN_PATH;
  PlayRun run = Fxhost("play " + plugin + kSets + " --background ffffff --frames " +
                   std::to_string(kFrames) + " --screenshot " + shot.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The settings line it printed draws the same picture: the same size, the
  // same frames, the same backdrop.
  const std::string line = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(line, "fxhost render " + plugin + " --set Palette=Gold --set Flow=1.2 --set "
                  "Render_Scale=Full --size 640x360 --fps 30 --frames " + std::to_string(kFrames) +
                  " --write last --background ffffff");
  ASSERT_EQ(line.rfind("fxhost render ", 0), 0u) << run.out;
  run = Fxhost(line.substr(std::string("fxhost ").size()) + " --quiet --out " + rendered.string(),
               false);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const fxhost::Image window = Load(shot), expected = Load(rendered);
  ASSERT_EQ(window.width, kWidth);
  ASSERT_EQ(window.height, kHeight);
  ASSERT_EQ(expected.width, kWidth);

  // Same renderer, same frames: equal but for rounding in the compositing.
  EXPECT_LT(DifferingShare(window, expected, kPanelRight + 4, kWidth, 3), 0.002);
  EXPECT_GT(DifferingShare(window, expected, 8, kPanelRight - 4, 3), 0.5);

  // Where the performer's torso is: an opaque, lit coat, not the shirt.
  const double t = (kFrames - 1) / 30.0;
  const fxhost::PerformerInfo info = fxhost::DescribeTestPerformer(t, kWidth, kHeight);
  const fxhost::Image performer = fxhost::RenderTestPerformer(t, kWidth, kHeight);
  int covered = 0, total = 0, body = 0;
  double light = 0.0, changed = 0.0;
  for (int y = info.torso.y0; y < info.torso.y1; ++y)
    for (int x = std::max(info.torso.x0, kPanelRight + 4); x < info.torso.x1; ++x) {
      const uint8_t* p = window.At(x, y);
      const uint8_t* in = performer.At(x, y);
      ++total;
      body += in[3] >= 128;
      if (p[0] < 235 || p[1] < 235 || p[2] < 235) ++covered;  // not the white behind
      light += (p[0] + p[1] + p[2]) / 3.0;
      // The input over white (premultiplied: add the white the alpha leaves).
      const uint8_t white[3] = {
          static_cast<uint8_t>(in[0] + 255 - in[3]), static_cast<uint8_t>(in[1] + 255 - in[3]),
          static_cast<uint8_t>(in[2] + 255 - in[3])};
      changed += MaxChannelDiff(p, white);
    }
  ASSERT_GT(total, 100);
  // The box holds some background beside the waist and under the arms, which
  // the rim no longer bridges: the coat covers the performer's own pixels.
  EXPECT_GE(covered, body * 98 / 100) << "of " << body << " performer pixels in the torso's box";
  EXPECT_GT(light / total, 50.0);
  EXPECT_GT(changed / total, 20.0);
}

// The default background is a checkerboard of 16-pixel tiles, seen where the
// output is transparent (the top right corner, away from the performer).
TEST(FxhostPlay, TransparentOutputShowsTheCheckerboard) {
  const fs::path shot = kOut / "play-checker.png";
  fs::remove(shot);
  const PlayRun run = Fxhost(std::string("play ") + QIV_PLUGIN_PATH + kSets + " --frames 1 --screenshot " +
                         shot.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const fxhost::Image window = Load(shot);
  ASSERT_EQ(window.width, kWidth);
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 36; tx < 40; ++tx) {
      const uint8_t* p = window.At(tx * 16 + 8, ty * 16 + 8);
      const int grey = ((tx + ty) & 1) ? 102 : 153;
      SCOPED_TRACE("tile " + std::to_string(tx) + "," + std::to_string(ty));
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], grey, 2);
    }
}

// What the panel lists for an effect written on plugMain alone, with the
// parameter types our plugin does not use; typed from that plugin's table.
TEST(FxhostPlay, DumpPanelOfARawPlugMainEffect) {
  const PlayRun run = Fxhost(std::string("play ") + QIV_TEST_PLUGIN_DIR + "/raw_params_effect.so --dump-panel",
                         false);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "QRAW  \"Raw Params\"  7 parameters\n"
            "0  Enabled  \"Enabled\"  checkbox  default on\n"
            "1  Count  \"Count\"  integer  range 1 .. 12  default 4\n"
            "2  Flash  \"Flash\"  read-only  event\n"
            "3  Caption  \"Caption\"  read-only  text default \"hello\"\n"
            "4  Mix  \"Mix Amount\"  slider  range 0 .. 2  default 0.25  group \"Blend\"\n"
            "5  Mode  \"Mode\"  options  Soft=0 | Hard=0.5 | Wild=1  default Hard  group \"Blend\"\n"
            "6  Secret  \"Secret\"  slider  range 0 .. 1  default 0  hidden\n");
}

// The same effect from a plugin that knows no groups (code 50 fails): the
// panel is one list, no line names a group.
TEST(FxhostPlay, DumpPanelOfAPluginWithoutGroups) {
  const PlayRun run = Fxhost(std::string("play ") + QIV_TEST_PLUGIN_DIR +
                                 "/raw_nogroups_effect.so --dump-panel",
                             false);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "QRNG  \"Raw No Groups\"  7 parameters\n"
            "0  Enabled  \"Enabled\"  checkbox  default on\n"
            "1  Count  \"Count\"  integer  range 1 .. 12  default 4\n"
            "2  Flash  \"Flash\"  read-only  event\n"
            "3  Caption  \"Caption\"  read-only  text default \"hello\"\n"
            "4  Mix  \"Mix Amount\"  slider  range 0 .. 2  default 0.25\n"
            "5  Mode  \"Mode\"  options  Soft=0 | Hard=0.5 | Wild=1  default Hard\n"
            "6  Secret  \"Secret\"  slider  range 0 .. 1  default 0  hidden\n");
}

// The live panel follows the plugin's parameter events: the raw effect hides
// "Count" when "Enabled" goes off and says so with a visibility event.
TEST(FxhostPlay, LivePanelFollowsParameterEvents) {
  const std::string plugin = std::string(QIV_TEST_PLUGIN_DIR) + "/raw_params_effect.so";
  PlayRun run = Fxhost("play " + plugin + " --frames 1 --dump-panel");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("1  Count  \"Count\"  integer  range 1 .. 12  default 4\n"),
            std::string::npos)
      << run.out;
  run = Fxhost("play " + plugin + " --set Enabled=off --frames 1 --dump-panel");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("1  Count  \"Count\"  integer  range 1 .. 12  default 4  hidden\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("6  Secret  \"Secret\"  slider  range 0 .. 1  default 0  hidden\n"),
            std::string::npos)
      << run.out;
}

// Our plugin's panel against what plugMain answers, asked here directly.
TEST(FxhostPlay, DumpPanelOfOurEffectMatchesPlugMain) {
  const PlayRun run = Fxhost(std::string("play ") + QIV_PLUGIN_PATH + " --dump-panel", false);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  fxhost::PluginLibrary plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(QIV_PLUGIN_PATH, &error)) << error;
  ASSERT_NE(plugin.Initialise(), nullptr);
  const FFUInt32 count = plugin.Call(FF_GET_NUM_PARAMETERS, 0u).UIntValue;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "QZGR  \"Qiv Glorp\"  " + std::to_string(count) + " parameters");
  for (FFUInt32 i = 0; i < count; ++i) {
    ASSERT_TRUE(std::getline(lines, line)) << "no line for parameter " << i;
    SCOPED_TRACE(line);
    const std::string name = static_cast<const char*>(plugin.Call(FF_GET_PARAMETER_NAME, i).PointerValue);
    char shown[64] = {0};
    GetStringStruct s{i, shown, sizeof shown - 1};
    ASSERT_EQ(plugin.Call(FF_GET_PARAM_DISPLAY_NAME, &s).UIntValue, FF_SUCCESS);
    EXPECT_EQ(line.rfind(std::to_string(i) + "  " + name + "  \"" + shown + "\"  ", 0), 0u);
    GetRangeStruct range{i, 0.0f, 0.0f};
    ASSERT_EQ(plugin.Call(FF_GET_RANGE, &range).UIntValue, FF_SUCCESS);
    const float def = FFMixedToFloat(plugin.Call(FF_GET_PARAMETER_DEFAULT, i));
    char text[96];
    switch (plugin.Call(FF_GET_PARAMETER_TYPE, i).UIntValue) {
      case FF_TYPE_STANDARD:
        std::snprintf(text, sizeof text, "  slider  range %g .. %g  default %g",
                      static_cast<double>(range.min), static_cast<double>(range.max),
                      static_cast<double>(def));
        EXPECT_NE(line.find(text), std::string::npos) << text;
        break;
      case FF_TYPE_OPTION: {
        std::string options = "  options  ";
        const FFUInt32 n = plugin.Call(FF_GET_NUM_PARAMETER_ELEMENTS, i).UIntValue;
        std::string defaultLabel;
        for (FFUInt32 e = 0; e < n; ++e) {
          GetParameterElementNameStruct arg{i, e};
          const std::string label =
              static_cast<const char*>(plugin.Call(FF_GET_PARAMETER_ELEMENT_NAME, &arg).PointerValue);
          const float value = FFMixedToFloat(plugin.Call(FF_GET_PARAMETER_ELEMENT_DEFAULT, &arg));
          std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
          options += (e ? " | " : "") + label + "=" + text;
          if (value == def) defaultLabel = label;
        }
        EXPECT_NE(line.find(options + "  default " + defaultLabel), std::string::npos) << options;
        break;
      }
      default: ADD_FAILURE() << "our plugin has only sliders and option lists";
    }
    char group[64] = {0};
    GetStringStruct g{i, group, sizeof group - 1};
    ASSERT_EQ(plugin.Call(FF_GET_PARAM_GROUP, &g).UIntValue, FF_SUCCESS);
    const std::string note = std::string("  group \"") + group + "\"";
    EXPECT_EQ(line.compare(line.size() - std::min(line.size(), note.size()), note.size(), note), 0)
        << note;
  }
  EXPECT_FALSE(std::getline(lines, line)) << "extra line: " << line;
  // Spot checks typed from the parameter table.
  EXPECT_NE(run.out.find("0  Palette  \"Palette\"  options  Rainbow Metal=0 | Green Glorp=1 | "
                         "Violet=2 | Gold=3 | Ice=4  default Violet  group \"Gel\"\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("1  Vein_Scale  \"Vein Scale\"  slider  range 1 .. 24  default 11"
                         "  group \"Gel\"\n"),
            std::string::npos);
  plugin.Call(FF_DEINITIALISE, 0u);
}

// The raw effect in the window: its checkbox, integer, option and slider
// values set from the command line reach the plugin as the protocol says
// (read back through plugMain after the run and printed as an fxhost render
// line; an option's value is its element's value, 1 for "Wild", not the
// element's number 2), the text value is accepted, and every call is clean.
TEST(FxhostPlay, RawEffectTakesItsOwnParameterTypes) {
  const fs::path shot = kOut / "play-raw.png";
  fs::remove(shot);
  const std::string plugin = std::string(QIV_TEST_PLUGIN_DIR) + "/raw_params_effect.so";
  const PlayRun run = Fxhost("play " + plugin +
                             " --set Enabled=off --set Count=7 --set 'Mix Amount=1.5'"
                             " --set Mode=Wild --set 'Caption=big day' --frames 2 --screenshot " +
                             shot.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "fxhost render " + plugin +
                         " --set Enabled=0 --set Count=7 --set Mix=1.5 --set Mode=Wild"
                         " --size 640x360 --fps 30 --frames 2 --write last\n");
  EXPECT_TRUE(fs::exists(shot));
}

// Recording: the file holds every shown frame once, and its stated frame
// rate is the rate they were shown at (a --frames run goes as fast as it can,
// not at a nominal 30). The slow copy effect takes at least
// kSlowEffectFrameMs per frame, so its frames cannot have come faster than
// 1000 / kSlowEffectFrameMs per second. The tiny passthrough runs at
// hundreds of frames a second, even on two cores; there a short recording's
// last frame, held for a nominal 1/30 s, would be written out several times.
struct RecordingCase {
  const char* name;
  const char* plugin;
  const char* size;
  int frames;
  double slowestFrameMs;  // 0: no lower bound on a frame's time
};

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.plugin << " at " << c.size; }

class FxhostRecording : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(FxhostRecording, HoldsEachFrameOnceAtTheShownRate) {
  const RecordingCase c = GetParam();
  const fs::path movie = kOut / (std::string("recorded-") + c.name + ".mp4");
  const fs::path probeText = kOut / (std::string("probe-") + c.name + ".txt");
  fs::remove(movie);
  fs::remove(probeText);
  const PlayRun run = Fxhost(std::string("play ") + QIV_TEST_PLUGIN_DIR + "/" + c.plugin +
                             " --size " + c.size +
                             " --frames " + std::to_string(c.frames) + " --record " + movie.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.out, m, std::regex(R"(recorded .* at ([\d.]+) fps)"))) << run.out;
  const double rate = std::stod(m[1]);
  // frames - 1 intervals between the first and the last frame, inside the run.
  EXPECT_GE(rate, (c.frames - 1) / run.seconds);
  if (c.slowestFrameMs > 0) {
    EXPECT_LE(rate, 1000.0 / c.slowestFrameMs);
  }
  const std::string probe = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=avg_frame_rate,nb_read_frames -of csv=p=0 " + movie.string() +
                            " >" + probeText.string();
  ASSERT_EQ(std::system(probe.c_str()), 0);
  const std::string probed = ReadText(probeText);
  int num = 0, den = 1, frames = 0;
  ASSERT_EQ(std::sscanf(probed.c_str(), "%d/%d,%d", &num, &den, &frames), 3) << probed;
  EXPECT_EQ(frames, c.frames) << "at " << rate << " fps";
  EXPECT_NEAR(static_cast<double>(num) / den, rate, rate * 0.01) << probed;
  fs::remove(probeText);
}

// A longer recording is encoded again at its measured rate once it stops,
// which takes a while: that is said, not done silently.
TEST(FxhostPlay, ALongRecordingSaysItIsEncoded) {
  const fs::path movie = kOut / "recorded-long.mp4";
  fs::remove(movie);
  const PlayRun run = Fxhost(std::string("play ") + QIV_TEST_PLUGIN_DIR +
                             "/passthrough_effect.so --size 64x36 --frames 150 --record " +
                             movie.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("fxhost play: encoding the 150 frames recorded"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(movie.string()), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(movie));
}

// ffmpeg without ffprobe: a recording could not be read back at the end and
// would be thrown away, so none is begun; the run says why at once.
TEST(FxhostPlay, NoRecordingIsBegunWithoutFfprobe) {
  if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "needs ffmpeg";
  const fs::path bin = kOut / "only-ffmpeg", movie = kOut / "recorded-unprobed.mp4";
  fs::remove_all(bin);
  fs::create_directories(bin);
  ASSERT_EQ(std::system(("ln -s \"$(command -v ffmpeg)\" '" + (bin / "ffmpeg").string() + "'").c_str()),
            0);
  fs::remove(movie);
  const PlayRun run = Fxhost(std::string("play ") + QIV_TEST_PLUGIN_DIR +
                                 "/passthrough_effect.so --size 64x36 --frames 3 --record " +
                                 movie.string(),
                             true, "PATH=" + bin.string());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("ffprobe is not installed"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(movie));
  for (const auto& e : fs::directory_iterator(kOut))
    EXPECT_EQ(e.path().filename().string().find(".recorded-unprobed."), std::string::npos)
        << "left: " << e.path();
}

INSTANTIATE_TEST_SUITE_P(Effects, FxhostRecording,
                         ::testing::Values(RecordingCase{"slow", "slow_effect.so", "320x180", 8,
                                                         testfx::kSlowEffectFrameMs},
                                           RecordingCase{"fast", "passthrough_effect.so", "64x36", 3,
                                                         0.0}),
                         [](const ::testing::TestParamInfo<RecordingCase>& recording) {
                           return std::string(recording.param.name);
                         });

// play's outputs are written whole, like render's: earlier files under the
// same names are replaced by a whole PNG and a whole video, and nothing else
// is left in the folder (no temporary, no log).
TEST(FxhostPlay, ScreenshotAndRecordingReplaceEarlierFilesWhole) {
  const fs::path dir = kOut / "replaced";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path shot = dir / "shot.png", movie = dir / "movie.mp4";
  const fs::path probeText = kOut / "replaced.txt";
  std::ofstream(shot) << "an earlier screenshot";
  std::ofstream(movie) << "an earlier recording";
  const PlayRun run = Fxhost(std::string("play ") + QIV_PLUGIN_PATH +
                             " --size 320x180 --frames 3 --screenshot " + shot.string() +
                             " --record " + movie.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"movie.mp4", "shot.png"}));
  const fxhost::Image image = Load(shot);
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 180);
  const std::string probe = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=width,height,nb_read_frames -of csv=p=0 " + movie.string() +
                            " >" + probeText.string();
  ASSERT_EQ(std::system(probe.c_str()), 0);
  EXPECT_EQ(ReadText(probeText), "320,180,3\n");
  fs::remove(probeText);
}

}  // namespace
