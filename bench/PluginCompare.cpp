// Two builds of the plugin side by side in one process: an earlier revision's
// library ("old") and this tree's ("new"), loaded from their own files and
// driven through plugMain with the same inputs, the same host times and the
// same settings. For each case it prints
//   - ms per frame of each (glFinish after every frame; rounds of a few frames
//     alternate between old and new, and the median round counts, so a
//     machine that gets busier or quieter during the run affects both alike),
//     and their ratio old/new;
//   - host-state queries per frame of each (glGet*v, glIsEnabled);
//   - the largest and the mean difference between the two outputs over the
//     first frames of a fresh instance, and the largest difference between
//     their analysis fields after those frames (each library's 480-wide
//     textures, found by the texture names its first frame made, every old
//     one against the closest new one of its size: a library may keep fewer
//     or more intermediate fields, and ping-pong pairs may sit either way);
// and with --sections (and FX_PASS_TIMES in the environment, so each library
// times its sections) the GPU time of every section instead of the frame
// times. bench/compare.sh builds the earlier revision and runs both modes.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/GLCallCounter.h"
#include "bench/PluginSession.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/Image.h"
#include "tools/hostlib/OutputCapture.h"
#include "tools/hostlib/PluginLibrary.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

using bench::FrameSize;

struct Setting {
  const char* name;
  const char* value;  // a number, or one of the parameter's labels
};

// What the host feeds the plugin.
enum class Input {
  Performer,  // the built-in performer, keyed
  Clip,       // the keyed footage
  Camera,     // the same footage with its alpha made opaque: an unkeyed camera
              // picture, where the whole frame is the performer
};

struct Case {
  const char* name;
  FrameSize size;
  std::vector<Setting> settings;
  Input input = Input::Performer;
  // The built-in performer crossing the stage in 6 s, then an empty stage
  // (--long-frames frames in all): the cost of the first and the last 100.
  bool longShow = false;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"Defaults", {1280, 720}, {}},
      {"Defaults", {1920, 1080}, {}},
      {"Sparks", {1280, 720}, {{"Material", "Sparks"}, {"Debris", "1"}}},
      {"Auto4K", {3840, 2160}, {{"Render_Scale", "Auto"}}},
      {"FullFrame", {1280, 720}, {{"Scope", "Full Frame"}}},
      {"FullFrame", {1920, 1080}, {{"Scope", "Full Frame"}}},
      {"Unkeyed", {1280, 720}, {}, Input::Camera},
      {"Unkeyed", {1920, 1080}, {}, Input::Camera},
      {"LumaKey", {1280, 720}, {{"Mask_Source", "Luma Key"}}},
      {"Footage", {1280, 720}, {}, Input::Clip},
      {"LongShow", {1280, 720}, {}, Input::Performer, true},
  };
  return cases;
}

struct Options {
  std::string oldPath, newPath, clipFolder = QIV_FOOTAGE_DIR;
  std::vector<std::string> only;  // case names; empty: all
  int rounds = 5, framesPerRound = 3, diffFrames = 12, longFrames = 1200;
  bool sections = false;
};

struct Plugin {
  fxhost::PluginLibrary library;
  std::vector<fxhost::ParamRow> params;
};

bool Apply(const Plugin& plugin, bench::Session& session, const std::vector<Setting>& settings,
           std::string* error) {
  for (const Setting& s : settings) {
    const fxhost::ParamRow* row = nullptr;
    for (const auto& r : plugin.params)
      if (r.name == s.name) row = &r;
    if (!row) {
      *error = std::string("no parameter ") + s.name;
      return false;
    }
    const auto label = std::find(row->labels.begin(), row->labels.end(), s.value);
    if (label != row->labels.end())
      session.Set(row->index, static_cast<float>(label - row->labels.begin()));
    else
      session.Set(row->index, std::strtof(s.value, nullptr));
  }
  return true;
}

struct Difference {
  int max[4] = {0, 0, 0, 0};
  double mean = 0.0;    // over every channel of every frame
  double far = 0.0;     // values more than 4 levels apart, per frame
  double field = -1.0;  // largest field difference; -1 when none was found
};

// Texture names that exist now (below a bound far above what two instances
// make).
std::vector<GLuint> LiveTextures() {
  std::vector<GLuint> names;
  for (GLuint name = 1; name < 8192; ++name)
    if (glIsTexture(name)) names.push_back(name);
  return names;
}

std::vector<GLuint> MadeSince(const std::vector<GLuint>& before) {
  std::vector<GLuint> now = LiveTextures(), made;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                      std::back_inserter(made));
  return made;
}

struct FieldTexture {
  int width = 0, height = 0;
  std::vector<float> texels;  // RGBA
};

// The analysis fields among `names`: textures as wide as the field.
std::vector<FieldTexture> ReadFields(const std::vector<GLuint>& names) {
  constexpr int kFieldWidth = 480;
  std::vector<FieldTexture> fields;
  for (GLuint name : names) {
    FieldTexture f;
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &f.width);
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &f.height);
    if (f.width != kFieldWidth || f.height < 1) continue;
    f.texels.resize(static_cast<size_t>(f.width) * f.height * 4);
    glGetTextureImage(name, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(f.texels.size() * 4),
                      f.texels.data());
    fields.push_back(std::move(f));
  }
  return fields;
}

double LargestFieldDifference(const std::vector<FieldTexture>& olds,
                              const std::vector<FieldTexture>& news) {
  double worst = -1.0;
  for (const FieldTexture& o : olds) {
    double closest = -1.0;
    for (const FieldTexture& n : news) {
      if (n.width != o.width || n.height != o.height) continue;
      double largest = 0.0;
      for (size_t i = 0; i < o.texels.size(); ++i)
        largest = std::max(largest, static_cast<double>(std::fabs(o.texels[i] - n.texels[i])));
      if (closest < 0.0 || largest < closest) closest = largest;
    }
    worst = std::max(worst, closest);
  }
  return worst;
}

// Runs both from their first frame on the same inputs and compares outputs,
// then their fields.
bool Compare(bench::Session& a, bench::Session& b, int frames, Difference* d) {
  double sum = 0.0, count = 0.0;
  std::vector<GLuint> madeByA, madeByB;
  for (int f = 0; f < frames; ++f) {
    const std::vector<GLuint> before = f == 0 ? LiveTextures() : std::vector<GLuint>();
    if (!a.Frame()) return false;
    if (f == 0) madeByA = MadeSince(before);
    const std::vector<GLuint> between = f == 0 ? LiveTextures() : std::vector<GLuint>();
    if (!b.Frame()) return false;
    if (f == 0) madeByB = MadeSince(between);
    const std::vector<uint8_t> x = a.Read(), y = b.Read();
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
      const int diff = std::abs(int{x[i]} - int{y[i]});
      d->max[i % 4] = std::max(d->max[i % 4], diff);
      sum += diff;
      if (diff > 4) d->far += 1.0 / frames;
    }
    count += static_cast<double>(x.size());
  }
  d->mean = count > 0 ? sum / count : 0.0;
  d->field = LargestFieldDifference(ReadFields(madeByA), ReadFields(madeByB));
  return true;
}

double MsPerFrame(bench::Session& s, int frames, bool* ok) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) *ok = s.Frame() && *ok;
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count() / frames;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The last "passes ms:" line printed while `frames` frames ran; a line covers
// the 30 frames before it, so 60 frames always hold one covering only them.
std::string SectionLine(bench::Session& s) {
  fxhost::OutputCapture capture(stderr);
  for (int i = 0; i < 60; ++i) s.Frame();
  const std::string text = capture.Finish();
  const size_t at = text.rfind("passes ms:");
  if (at == std::string::npos) return "(no section times: is FX_PASS_TIMES set?)";
  const size_t end = text.find('\n', at);
  return text.substr(at + 11, end == std::string::npos ? std::string::npos : end - at - 11);
}

// The long show: both libraries take each frame of the crossing in turn
// (which goes first alternates); ms per frame of the first and the last 100
// frames, and the largest output difference over all of them.
int RunLongShow(const Options& o, const Case& c, Plugin& oldPlugin, Plugin& newPlugin) {
  constexpr double kCrossSeconds = 6.0;
  constexpr int kEnds = 100;
  const int frames = std::max(o.longFrames, 2 * kEnds);
  std::vector<fxhost::InputTexture> stage(1);
  const int w = static_cast<int>(c.size.width), h = static_cast<int>(c.size.height);
  // An empty stage to begin with: the performer enters from the left.
  const fxhost::Image empty(w, h);
  stage[0].Upload(empty.pixels.data(), c.size.width, c.size.height);
  bench::Session a(oldPlugin.library, c.size, stage), b(newPlugin.library, c.size, stage);
  if (!a.Live() || !b.Live()) {
    std::printf("| %s | instantiate failed |\n", c.name);
    return 1;
  }
  std::vector<double> oldMs, newMs;
  Difference d;
  bool ok = true;
  auto timed = [&ok](bench::Session& s) {
    const auto start = std::chrono::steady_clock::now();
    ok = s.Frame() && ok;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  for (int f = 0; f < frames; ++f) {
    fxhost::Image picture =
        fxhost::RenderCrossingPerformer((f + 1) * bench::kFrameSeconds, kCrossSeconds, w, h);
    fxhost::FlipRows(picture);
    stage[0].Upload(picture.pixels.data(), c.size.width, c.size.height);
    if (f % 2 == 0) {
      oldMs.push_back(timed(a));
      newMs.push_back(timed(b));
    } else {
      newMs.push_back(timed(b));
      oldMs.push_back(timed(a));
    }
    const std::vector<uint8_t> x = a.Read(), y = b.Read();
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
      d.max[i % 4] = std::max(d.max[i % 4], std::abs(int{x[i]} - int{y[i]}));
  }
  auto mean = [](const std::vector<double>& v, size_t from, size_t n) {
    double sum = 0.0;
    for (size_t i = from; i < from + n; ++i) sum += v[i];
    return sum / static_cast<double>(n);
  };
  const struct {
    const char* which;
    size_t from;
  } ends[] = {{"first 100", 0}, {"last 100", static_cast<size_t>(frames - kEnds)}};
  for (const auto& e : ends) {
    const double oldMean = mean(oldMs, e.from, kEnds), newMean = mean(newMs, e.from, kEnds);
    std::printf("| %s, %s of %d | %ux%u | %.1f | %.1f | %.2f | - | - | %d,%d,%d,%d | - | - | - |"
                "%s\n",
                c.name, e.which, frames, c.size.width, c.size.height, oldMean, newMean,
                newMean > 0 ? oldMean / newMean : 0.0, d.max[0], d.max[1], d.max[2], d.max[3],
                ok ? "" : " a frame failed");
  }
  std::fflush(stdout);
  return ok ? 0 : 1;
}

bool Wanted(const Options& o, const Case& c) {
  return o.only.empty() || std::find(o.only.begin(), o.only.end(), c.name) != o.only.end();
}

int Run(const Options& o, Plugin& oldPlugin, Plugin& newPlugin) {
  if (o.sections)
    std::printf("| case | size | old: section ms | new: section ms |\n|---|---|---|---|\n");
  else
    std::printf(
        "| case | size | old ms | new ms | old/new | state queries old | new | max diff r,g,b,a "
        "| mean diff | values > 4 off per frame | max field diff |\n"
        "|---|---|---:|---:|---:|---:|---:|---|---:|---:|---:|\n");
  int failures = 0;
  for (const Case& c : Cases()) {
    if (!Wanted(o, c)) continue;
    if (c.longShow) {
      if (!o.sections) failures += RunLongShow(o, c, oldPlugin, newPlugin);
      continue;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%ux%u", c.size.width, c.size.height);
    std::string error;
    const std::vector<fxhost::InputTexture>& inputs =
        c.input == Input::Performer
            ? bench::Inputs(c.size)
            : bench::ClipInputs(o.clipFolder, 60, c.input == Input::Camera, &error);
    if (inputs.empty()) {
      std::printf("| %s | %s | %s |\n", c.name, size, error.c_str());
      ++failures;
      continue;
    }
    bench::Session a(oldPlugin.library, c.size, inputs), b(newPlugin.library, c.size, inputs);
    if (!a.Live() || !b.Live() || !Apply(oldPlugin, a, c.settings, &error) ||
        !Apply(newPlugin, b, c.settings, &error)) {
      std::printf("| %s | %s | %s |\n", c.name, size,
                  error.empty() ? "instantiate failed" : error.c_str());
      ++failures;
      continue;
    }
    Difference d;
    bool compared;
    {
      // Section lines of these frames would land between the table's rows.
      std::optional<fxhost::OutputCapture> quiet;
      if (o.sections) quiet.emplace(stderr);
      compared = Compare(a, b, o.diffFrames, &d);
    }
    if (!compared) {
      std::printf("| %s | %s | a frame failed |\n", c.name, size);
      ++failures;
      continue;
    }
    if (o.sections) {
      const std::string oldLine = SectionLine(a), newLine = SectionLine(b);
      std::printf("| %s | %s | %s | %s |\n", c.name, size, oldLine.c_str(), newLine.c_str());
      std::fflush(stdout);
      continue;
    }
    const bench::PerFrame oldCounts = bench::CountFrames(a, 3), newCounts = bench::CountFrames(b, 3);
    std::vector<double> oldMs, newMs;
    bool ok = true;
    for (int r = 0; r < o.rounds; ++r) {
      // Alternate which goes first, so neither always follows the other.
      if (r % 2 == 0) {
        oldMs.push_back(MsPerFrame(a, o.framesPerRound, &ok));
        newMs.push_back(MsPerFrame(b, o.framesPerRound, &ok));
      } else {
        newMs.push_back(MsPerFrame(b, o.framesPerRound, &ok));
        oldMs.push_back(MsPerFrame(a, o.framesPerRound, &ok));
      }
    }
    const double oldMedian = Median(oldMs), newMedian = Median(newMs);
    std::printf(
        "| %s | %s | %.1f | %.1f | %.2f | %.0f | %.0f | %d,%d,%d,%d | %.4f | %.1f | %.2g |%s\n",
        c.name, size, oldMedian, newMedian, newMedian > 0 ? oldMedian / newMedian : 0.0,
        oldCounts.stateQueries, newCounts.stateQueries, d.max[0], d.max[1], d.max[2], d.max[3],
        d.mean, d.far, d.field, ok ? "" : " a frame failed");
    std::fflush(stdout);
    if (!ok) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

bool ParseArgs(int argc, char** argv, Options* o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--sections") {
      o->sections = true;
    } else if (arg == "--cases" && hasValue) {
      std::string list = argv[++i];
      for (size_t start = 0, comma; start <= list.size(); start = comma + 1) {
        comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) o->only.push_back(list.substr(start, comma - start));
      }
    } else if (arg == "--long-frames" && hasValue) {
      o->longFrames = std::atoi(argv[++i]);
    } else if (arg == "--rounds" && hasValue) {
      o->rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--frames" && hasValue) {
      o->framesPerRound = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--diff-frames" && hasValue) {
      o->diffFrames = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--clip" && hasValue) {
      o->clipFolder = argv[++i];
    } else if (!arg.empty() && arg[0] != '-') {
      positional.push_back(arg);
    } else {
      return false;
    }
  }
  if (positional.size() != 2) return false;
  o->oldPath = positional[0];
  o->newPath = positional[1];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArgs(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: qiv_compare OLD.so NEW.so [--sections] [--cases A,B] [--rounds N] "
                 "[--frames N] [--diff-frames N] [--long-frames N] [--clip FOLDER]\ncases:");
    for (const Case& c : Cases()) std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  bench::InstallGLCallCounter();
  fxhost::HeadlessGL gl;
  std::string error;
  if (!gl.Create(&error)) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return 1;
  }
  {
    Plugin oldPlugin, newPlugin;
    for (auto [plugin, path] : {std::pair{&oldPlugin, &options.oldPath},
                                std::pair{&newPlugin, &options.newPath}}) {
      if (!plugin->library.Load(*path, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      plugin->library.Initialise();
      plugin->params = plugin->library.ReadParameters();
    }
    const std::string paths[2] = {options.oldPath, options.newPath};
    bench::InstallAllocationCounter(paths, 2);
    std::printf("old: %s\nnew: %s\nrenderer: %s\n\n", options.oldPath.c_str(),
                options.newPath.c_str(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    const int rc = Run(options, oldPlugin, newPlugin);
    bench::ReleaseInputs();
    return rc;
  }
}
