// fxhost render: runs the plugin on frames like a host would and writes what
// the host's framebuffer shows.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <functional>
#include <set>
#include <thread>

#include "tools/fxhost/Commands.h"
#include "tools/fxhost/InputSource.h"
#include "tools/fxhost/Process.h"
#include "tools/fxhost/RenderOptions.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/Png.h"

namespace fxhost {

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& message, int code = 2) {
  std::fprintf(stderr, "fxhost render: %s\n", message.c_str());
  return code;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct ResolvedSet {
  FFUInt32 index;
  float value;
};

// Finds a parameter by name or display name, case-insensitively.
const ParamRow* FindRow(const std::vector<ParamRow>& rows, const std::string& name) {
  for (const ParamRow& r : rows)
    if (Lower(r.name) == Lower(name) || Lower(r.displayName) == Lower(name)) return &r;
  return nullptr;
}

bool ResolveValue(const ParamRow& row, const std::string& text, float* value,
                  std::string* error) {
  if (row.type == FF_TYPE_OPTION) {
    for (size_t i = 0; i < row.labels.size(); ++i)
      if (Lower(row.labels[i]) == Lower(text)) {
        *value = static_cast<float>(i);
        return true;
      }
    char* end = nullptr;
    const long index = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0' && index >= 0 &&
        index < static_cast<long>(row.labels.size())) {
      *value = static_cast<float>(index);
      return true;
    }
    *error = "'" + row.name + "' has no option '" + text + "'";
    const auto near = ClosestNames(text, row.labels);
    if (!near.empty()) {
      *error += " (closest:";
      for (const std::string& n : near) *error += " \"" + n + "\"";
      *error += ")";
    }
    return false;
  }
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v)) {
    *error = "'" + row.name + "' takes a number, not '" + text + "'";
    return false;
  }
  *value = v;
  return true;
}

bool ResolveSets(const std::vector<ParamRow>& rows,
                 const std::vector<std::pair<std::string, std::string>>& sets,
                 std::vector<ResolvedSet>* out, std::string* error) {
  for (const auto& [name, text] : sets) {
    const ParamRow* row = FindRow(rows, name);
    if (!row) {
      std::vector<std::string> names;
      for (const ParamRow& r : rows) names.push_back(r.name);
      *error = "unknown parameter '" + name + "'";
      const auto near = ClosestNames(name, names);
      if (!near.empty()) {
        *error += " (closest:";
        for (const std::string& n : near) *error += " " + n;
        *error += ")";
      }
      return false;
    }
    float value = 0.0f;
    if (!ResolveValue(*row, text, &value, error)) return false;
    out->push_back({row->index, value});
  }
  return true;
}

// The host framebuffer (premultiplied, bottom row first) as a PNG image.
Image ToPicture(const std::vector<uint8_t>& rgba, int w, int h, const RenderOptions& o) {
  Image image(w, h);
  image.pixels = rgba;
  FlipRows(image);
  if (!o.hasBackground) {
    UnpremultiplyAlpha(image);
    return image;
  }
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    const float a = image.pixels[i + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) {
      const float v = image.pixels[i + c] + 255.0f * o.background[c] * (1.0f - a);
      image.pixels[i + c] = static_cast<uint8_t>(std::min(255L, std::lround(v)));
    }
    image.pixels[i + 3] = 255;
  }
  return image;
}

bool SavePicture(const std::string& path, const Image& image, std::string* error) {
  const fs::path parent = fs::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty()) fs::create_directories(parent, ec);
  return WritePng(path, image, error);
}

class Progress {
 public:
  Progress(int frames, bool quiet) : total(frames), show(!quiet && frames > 1 && isatty(2)) {}
  ~Progress() {
    if (show) std::fputc('\n', stderr);
  }
  void Step(int done) {
    if (!show) return;
    const int width = 30;
    const int filled = done * width / total;
    std::fprintf(stderr, "\rrendering [%.*s%*s] %d/%d", filled,
                 "##############################", width - filled, "", done, total);
    std::fflush(stderr);
  }

 private:
  int total;
  bool show;
};

// Runs one instance over every frame; `onFrame` sees the frames to keep.
int RunInstance(const PluginLibrary& plugin, const RenderOptions& o,
                const std::vector<ResolvedSet>& sets, InputSource& source, Progress& progress,
                int progressBase, const std::set<int>& keep,
                const std::function<bool(int, const std::vector<uint8_t>&)>& onFrame) {
  HostInstance host(plugin);
  std::string error;
  if (!host.Instantiate(static_cast<unsigned>(o.width), static_cast<unsigned>(o.height),
                        &error))
    return Fail("cannot instantiate the plugin: " + error, 1);
  for (const ResolvedSet& s : sets) host.SetParameter(s.index, s.value);
  InputTexture input;
  Image frame;
  // Live: frames are paced at the frame rate and the host time is the wall
  // clock since the start, so a slow renderer drops frames as a live host does.
  const auto wallStart = std::chrono::steady_clock::now();
  const double duration = o.frames / o.fps;
  int i = 0;
  for (;; ++i) {
    double t;
    if (o.realtime) {
      std::this_thread::sleep_until(wallStart + std::chrono::duration<double>(i / o.fps));
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
      if (elapsed >= duration) break;
      t = o.startTime + elapsed;
    } else {
      if (i >= o.frames) break;
      t = o.startTime + i / o.fps;
    }
    if (!source.Frame(i, t, &frame, &error)) return Fail(error, 2);
    FlipRows(frame);
    if (!input.Upload(frame.pixels.data(), static_cast<unsigned>(frame.width),
                      static_cast<unsigned>(frame.height), 0, 0, &error))
      return Fail(error, 1);
    host.SetTime(t);
    // Four beats to the bar.
    const double bars = t * o.bpm / 240.0;
    host.SetBeat(o.bpm, static_cast<float>(bars - std::floor(bars)));
    if (!host.ProcessFrame(&input)) return Fail("frame " + std::to_string(i) + " failed", 1);
    if (!o.realtime && keep.count(i) && !onFrame(i, host.ReadOutput())) return 1;
    if (!o.realtime) progress.Step(progressBase + i + 1);
  }
  // A live run keeps its last frame; how many there were depends on the machine.
  if (o.realtime && i > 0 && !onFrame(o.frames - 1, host.ReadOutput())) return 1;
  host.Deinstantiate();
  for (const std::string& p : host.Problems()) std::fprintf(stderr, "fxhost render: %s\n", p.c_str());
  return host.Problems().empty() ? 0 : 1;
}

int RenderSheet(const PluginLibrary& plugin, const RenderOptions& o,
                const std::vector<ParamRow>& rows, std::vector<ResolvedSet> sets,
                InputSource& source) {
  const ParamRow* row = FindRow(rows, o.sheetParam);
  if (!row || row->type != FF_TYPE_OPTION)
    return Fail("--sheet needs an option parameter, not '" + o.sheetParam + "'");
  std::vector<float> values;
  if (o.sheetLabels.empty()) {
    for (size_t i = 0; i < row->labels.size(); ++i) values.push_back(static_cast<float>(i));
  } else {
    for (const std::string& label : o.sheetLabels) {
      float v = 0.0f;
      std::string error;
      if (!ResolveValue(*row, label, &v, &error)) return Fail(error);
      values.push_back(v);
    }
  }
  const int cells = static_cast<int>(values.size());
  const int columns = std::min(o.sheetColumns, cells);
  const int rowsCount = (cells + columns - 1) / columns;
  Image sheet(columns * o.width, rowsCount * o.height);
  Progress progress(cells * o.frames, o.quiet);
  sets.push_back({row->index, 0.0f});
  for (int c = 0; c < cells; ++c) {
    sets.back().value = values[static_cast<size_t>(c)];
    const int cx = (c % columns) * o.width, cy = (c / columns) * o.height;
    const int status = RunInstance(
        plugin, o, sets, source, progress, c * o.frames, {o.frames - 1},
        [&](int, const std::vector<uint8_t>& rgba) {
          const Image cell = ToPicture(rgba, o.width, o.height, o);
          for (int y = 0; y < o.height; ++y)
            std::copy(cell.Row(y), cell.Row(y) + cell.RowBytes(), sheet.At(cx, cy + y));
          return true;
        });
    if (status != 0) return status;
  }
  std::string error;
  if (!SavePicture(o.out, sheet, &error)) return Fail(error, 1);
  if (!o.quiet) std::printf("%s\n", o.out.c_str());
  return 0;
}

int Encode(const RenderOptions& o, const std::string& file, bool gif) {
  if (!HaveProgram("ffmpeg")) return Fail("ffmpeg is not installed; " + file + " not written", 1);
  const std::string pattern = FramePath(o.out, 0, true);
  const std::string input =
      o.out.find('%') != std::string::npos ? o.out
                                            : (fs::path(pattern).parent_path() / "%05d.png").string();
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error",
                                   "-framerate", std::to_string(o.fps), "-i", input};
  if (gif)
    args.insert(args.end(), {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse"});
  else
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf",
                             "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
  args.push_back(file);
  if (!RunProgram(args, false)) return Fail("ffmpeg could not write " + file, 1);
  if (!o.quiet) std::printf("%s\n", file.c_str());
  return 0;
}

}  // namespace

int RunRender(int argc, char** argv) {
  RenderOptions o;
  std::string error;
  if (argc == 0) {
    std::fputs(kRenderUsage, stderr);
    return 2;
  }
  if (!ParseRenderOptions(argc, argv, &o, &error)) return Fail(error);

  // Renders follow the host's time, not the wall clock, so they are the same
  // however fast the renderer is. Set before the plugin's first frame.
  SetEnvironment("FX_DEMO_CLOCK", "1");

  PluginLibrary plugin;
  if (!plugin.Load(o.plugin, &error)) return Fail(error);
  const PluginInfoStruct* info = plugin.Initialise();
  if (!info || info->PluginType != FF_EFFECT)
    return Fail("'" + o.plugin + "' is not an FFGL effect plugin");
  const std::vector<ParamRow> rows = plugin.ReadParameters();
  std::vector<ResolvedSet> sets;
  if (!ResolveSets(rows, o.sets, &sets, &error)) return Fail(error);

  InputSource source;
  if (!source.Open(o.input, o.inputPremultiplied, o.width, o.height, &error)) return Fail(error);

  HeadlessGL gl;
  if (!gl.Create(&error)) return Fail("no GL context: " + error, 1);

  int status = 0;
  if (!o.sheetParam.empty()) {
    status = RenderSheet(plugin, o, rows, sets, source);
  } else {
    const std::vector<int> write = FramesToWrite(o);
    const bool several = !o.realtime && write.size() > 1;
    Progress progress(o.frames, o.quiet);
    status = RunInstance(plugin, o, sets, source, progress, 0,
                         std::set<int>(write.begin(), write.end()),
                         [&](int i, const std::vector<uint8_t>& rgba) {
                           const std::string path = FramePath(o.out, i, several);
                           std::string saveError;
                           if (!SavePicture(path, ToPicture(rgba, o.width, o.height, o),
                                            &saveError)) {
                             Fail(saveError, 1);
                             return false;
                           }
                           return true;
                         });
    if (status == 0 && !o.quiet && !several) std::printf("%s\n", FramePath(o.out, 0, false).c_str());
    if (status == 0 && !o.mp4.empty()) status = Encode(o, o.mp4, false);
    if (status == 0 && !o.gif.empty()) status = Encode(o, o.gif, true);
  }
  plugin.Call(FF_DEINITIALISE, 0u);
  return status;
}

}  // namespace fxhost
