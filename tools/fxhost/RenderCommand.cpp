// fxhost render: runs the plugin on frames like a host would and writes what
// the host's framebuffer shows.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <thread>

#include "tools/fxhost/CommandLine.h"
#include "tools/fxhost/Commands.h"
#include "tools/fxhost/InputSource.h"
#include "tools/fxhost/Label.h"
#include "tools/fxhost/OutputFiles.h"
#include "tools/fxhost/Process.h"
#include "tools/fxhost/RenderOptions.h"
#include "tools/hostlib/GLDebug.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostFramebuffer.h"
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
  if (row.type != FF_TYPE_OPTION)
    return ParseNumberValue(row.name, text, row.min, row.max, true, value, error);
  size_t index = 0;
  if (!ParseOptionValue(row.name, row.labels, text, &index, error)) return false;
  *value = static_cast<float>(index);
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
      *error = WithClosest("unknown parameter '" + name + "'", name, names, false);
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

// Written whole or not at all: an interrupted or failed write leaves no
// file that readers cannot open.
bool SavePicture(const std::string& path, const Image& image, std::string* error) {
  return WriteWhole(
      path, [&](const std::string& temporary, std::string* e) { return WritePng(temporary, image, e); },
      error);
}

// The exit code of a run ended by SIGINT or SIGTERM, as a shell reports Ctrl-C.
constexpr int kInterrupted = 130;

// On a terminal, a bar redrawn in place; otherwise (a log, CI) a line about
// every 10 % with the speed and the time left, so logs are never silent for
// long.
class Progress {
 public:
  Progress(int frames, bool quiet)
      : total(frames), show(!quiet && frames > 1), terminal(isatty(2) != 0),
        start(std::chrono::steady_clock::now()) {}
  ~Progress() { EndLine(); }
  // Ends the bar's line on a terminal, so a message can follow.
  void EndLine() {
    if (show && terminal && drawn) std::fputc('\n', stderr);
    drawn = false;
  }
  int Total() const { return total; }
  void Step(int done) {
    if (!show) return;
    if (terminal) {
      const int width = 30;
      const int filled = done * width / total;
      drawn = true;
      std::fprintf(stderr, "\rrendering [%.*s%*s] %d/%d", filled,
                   "##############################", width - filled, "", done, total);
      std::fflush(stderr);
      return;
    }
    const int tenth = done * 10 / total;
    if (tenth == lastTenth) return;
    lastTenth = tenth;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = seconds > 0.0 ? done / seconds : 0.0;
    const double left = fps > 0.0 ? (total - done) / fps : 0.0;
    std::fprintf(stderr, "rendering %3d%% (%d/%d frames), %.1f frames/s, %.0f s left\n",
                 done * 100 / total, done, total, fps, left);
    std::fflush(stderr);
  }

 private:
  int total;
  bool show;
  bool terminal;
  std::chrono::steady_clock::time_point start;
  int lastTenth = 0;
  bool drawn = false;
};

// What the host could not make or read at the run's size (its framebuffer,
// the input texture, the readback): a mistake of --size on this machine, named
// the same whichever allocation ran out first.
int SizeFail(const RenderOptions& o, const std::string& cause) {
  const std::string size = "--size " + std::to_string(o.width) + "x" + std::to_string(o.height);
  return Fail((SaysOutOfMemory(cause) ? "not enough memory for " : "cannot draw at ") + size +
              ": " + cause);
}

using FrameSink = std::function<bool(int, const std::vector<uint8_t>&)>;

// Reads the frame back and hands it on: 0, or the exit code. A readback
// that fails is reported like any other allocation at this size.
int KeepOutput(const RenderOptions& o, const HostInstance& host, int frame,
               const FrameSink& onFrame) {
  std::string error;
  const std::vector<uint8_t> rgba = host.ReadOutput(&error);
  if (rgba.empty()) return SizeFail(o, error);
  return onFrame(frame, rgba) ? 0 : 2;
}

// Runs one instance over every frame; `onFrame` sees the frames to keep.
int RunInstance(const PluginLibrary& plugin, const RenderOptions& o,
                const std::vector<ResolvedSet>& sets, InputSource& source, Progress& progress,
                int progressBase, const std::set<int>& keep, const FrameSink& onFrame) {
  HostInstance host(plugin);
  std::string error;
  if (!host.Instantiate(static_cast<unsigned>(o.width), static_cast<unsigned>(o.height),
                        &error))
    return host.HostObjectsFailed() ? SizeFail(o, error)
                                    : Fail("cannot instantiate the plugin: " + error, 1);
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
    const std::string note = source.TakeNote();
    if (!note.empty() && !o.quiet) {
      progress.EndLine();
      size_t start = 0;
      for (size_t end; (end = note.find('\n', start)) != std::string::npos; start = end + 1)
        std::fprintf(stderr, "fxhost render: %s\n", note.substr(start, end - start).c_str());
      std::fprintf(stderr, "fxhost render: %s\n", note.substr(start).c_str());
    }
    FlipRows(frame);
    if (!input.Upload(frame.pixels.data(), static_cast<unsigned>(frame.width),
                      static_cast<unsigned>(frame.height), 0, 0, &error))
      return i == 0 ? SizeFail(o, error) : Fail(error, 1);
    host.SetTime(t);
    // Four beats to the bar.
    const double bars = t * o.bpm / 240.0;
    host.SetBeat(o.bpm, static_cast<float>(bars - std::floor(bars)));
    if (!host.ProcessFrame(&input)) {
      // A plugin that cannot draw its first frame cannot draw at this size
      // (its targets could not be made); later failures are the plugin's.
      if (i == 0)
        return Fail("the plugin could not draw its first frame at --size " +
                    std::to_string(o.width) + "x" + std::to_string(o.height));
      return Fail("frame " + std::to_string(i) + " failed", 1);
    }
    if (!o.realtime && keep.count(i))
      if (const int status = KeepOutput(o, host, i, onFrame)) return status;
    if (!o.realtime) progress.Step(progressBase + i + 1);
    // The frame in hand is finished and written; nothing more is begun.
    if (StopRequested()) {
      host.Deinstantiate();
      progress.EndLine();
      std::fprintf(stderr, "fxhost render: interrupted after %d of %d frames\n", progressBase + i + 1,
                   progress.Total());
      return kInterrupted;
    }
  }
  // A live run keeps its last frame; how many there were depends on the machine.
  if (o.realtime && i > 0)
    if (const int status = KeepOutput(o, host, o.frames - 1, onFrame)) return status;
  host.Deinstantiate();
  for (const std::string& p : host.Problems()) std::fprintf(stderr, "fxhost render: %s\n", p.c_str());
  return host.Problems().empty() ? 0 : 1;
}

struct SheetCell {
  float value;
  std::string label;
};

// The cells of a sheet: every label (or those asked for) of an option
// parameter, or numbers of a number parameter (five steps over its range when
// none are asked for).
bool SheetCells(const ParamRow& row, const std::vector<std::string>& asked,
                std::vector<SheetCell>* cells, std::string* error) {
  auto number = [&](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return row.displayName + " " + text;
  };
  if (asked.empty()) {
    if (row.type == FF_TYPE_OPTION) {
      for (size_t i = 0; i < row.labels.size(); ++i)
        cells->push_back({static_cast<float>(i), row.labels[i]});
    } else {
      for (int i = 0; i <= 4; ++i) {
        const float v = row.min + (row.max - row.min) * static_cast<float>(i) / 4.0f;
        cells->push_back({v, number(v)});
      }
    }
    return true;
  }
  for (const std::string& text : asked) {
    float v = 0.0f;
    if (!ResolveValue(row, text, &v, error)) return false;
    cells->push_back({v, row.type == FF_TYPE_OPTION ? row.labels[static_cast<size_t>(v)]
                                                    : number(v)});
  }
  return true;
}

// One cell per value, each labelled in a band under it. With several frames
// to write, a row per value and a column per frame.
int RenderSheet(const PluginLibrary& plugin, const RenderOptions& o,
                const std::vector<ParamRow>& rows, std::vector<ResolvedSet> sets,
                InputSource& source) {
  const ParamRow* row = FindRow(rows, o.sheetParam);
  if (!row) {
    std::vector<std::string> names;
    for (const ParamRow& r : rows) names.push_back(r.name);
    return Fail(WithClosest("--sheet: unknown parameter '" + o.sheetParam + "'", o.sheetParam,
                            names, false));
  }
  std::vector<SheetCell> values;
  std::string error;
  if (!SheetCells(*row, o.sheetLabels, &values, &error)) return Fail(error);
  const std::vector<int> frames = o.write.empty() ? std::vector<int>{o.frames - 1} : o.write;
  const bool sequence = frames.size() > 1;
  const int cells = static_cast<int>(values.size() * frames.size());
  const int columns = sequence ? static_cast<int>(frames.size())
                               : std::min(o.sheetColumns, cells);
  const int rowsCount = (cells + columns - 1) / columns;
  // A cell shows the crop of each frame, or the whole frame.
  const bool cropped = o.cropWidth > 0;
  const int cellW = cropped ? o.cropWidth : o.width, cellH = cropped ? o.cropHeight : o.height;
  const int band = o.sheetLabelBands ? LabelBandHeight(cellH) : 0;
  const int pitchX = cellW + o.sheetGap, pitchY = cellH + band + o.sheetGap;
  Image sheet(columns * pitchX - o.sheetGap, rowsCount * pitchY - o.sheetGap);
  LabelStyle style;
  if (o.hasBackground)
    for (int c = 0; c < 3; ++c)
      style.background[c] = static_cast<std::uint8_t>(std::lround(o.background[c] * 255.0f));
  // Light ink on dark bands, dark ink on light ones.
  const int luma = (style.background[0] * 3 + style.background[1] * 6 + style.background[2]) / 10;
  for (int c = 0; c < 3; ++c) style.ink[c] = luma < 128 ? 235 : 20;
  // The gaps between cells take the bands' colour.
  if (o.sheetGap > 0)
    for (size_t i = 0; i < sheet.pixels.size(); i += 4) {
      std::copy(style.background, style.background + 3, sheet.pixels.begin() + static_cast<long>(i));
      sheet.pixels[i + 3] = 255;
    }
  Progress progress(static_cast<int>(values.size()) * o.frames, o.quiet);
  sets.push_back({row->index, 0.0f});
  for (size_t v = 0; v < values.size(); ++v) {
    sets.back().value = values[v].value;
    const std::set<int> keep(frames.begin(), frames.end());
    const int status = RunInstance(
        plugin, o, sets, source, progress, static_cast<int>(v) * o.frames, keep,
        [&](int frame, const std::vector<uint8_t>& rgba) {
          // Every kept frame of this value, in the order asked for.
          for (size_t f = 0; f < frames.size(); ++f) {
            if (frames[f] != frame) continue;
            const int c = static_cast<int>(v * frames.size() + f);
            const int cx = (c % columns) * pitchX, cy = (c / columns) * pitchY;
            const Image frameImage = ToPicture(rgba, o.width, o.height, o);
            const int x0 = cropped ? o.cropX : 0, y0 = cropped ? o.cropY : 0;
            for (int y = 0; y < cellH; ++y)
              std::copy(frameImage.At(x0, y0 + y), frameImage.At(x0 + cellW, y0 + y), sheet.At(cx, cy + y));
            if (band > 0) {
              std::string label = values[v].label;
              if (sequence) {
                char when[32];
                std::snprintf(when, sizeof when, ", %.2f s", o.startTime + frame / o.fps);
                label += when;
              }
              DrawLabel(sheet, cx, cy + cellH, cellW, band, label, style);
            }
          }
          return true;
        });
    if (status != 0) return status;
  }
  if (!SavePicture(o.out, sheet, &error)) return Fail(error, 1);
  std::printf("%s\n", o.out.c_str());
  return 0;
}

// Encodes exactly `frames`, in order, one after another at --fps: a scratch
// folder beside the video holds them numbered without gaps (linked, or
// copied where links cannot be made), so neither gaps nor frames of earlier
// runs reach ffmpeg. One frame makes a one-frame video. ffmpeg's exit code
// is not the proof (it exits 0 when its last write, the index, fails): the
// video is read back and holds every frame, or it is removed and reported.
int Encode(const RenderOptions& o, const std::vector<std::string>& frames,
           const std::string& file, bool gif) {
  std::string folder, error;
  if (!MakeScratchFolder(file, "frames", &folder, &error))
    return Fail("cannot gather the frames to encode: " + error);
  const std::string log = ScratchName(file, "log");
  struct RemoveScratch {
    std::string folder, log;
    ~RemoveScratch() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
      fs::remove(log, ignored);
    }
  } removeScratch{folder, log};
  for (size_t i = 0; i < frames.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05zu.png", i);
    const fs::path link = fs::path(folder) / name;
    std::error_code ec;
    fs::create_hard_link(frames[i], link, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(frames[i], link, ec);
    }
    if (ec) return Fail("cannot gather " + frames[i] + " for encoding: " + ec.message());
  }
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error",
                                   "-framerate", NumberText(o.fps), "-start_number", "0",
                                   "-i", (fs::path(folder) / "%05d.png").string()};
  if (gif)
    args.insert(args.end(), {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse"});
  else
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf",
                             "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
  // H.264 in yuv420p has even sides only: the pad filter gives an odd side
  // one black row or column more, which is said once.
  if (!gif && !o.quiet && (o.width % 2 != 0 || o.height % 2 != 0))
    std::fprintf(stderr,
                 "fxhost render: %s is %dx%d, one pixel larger than --size %dx%d where a side is "
                 "odd (H.264 takes even sides only); the added edge is black\n",
                 file.c_str(), o.width + o.width % 2, o.height + o.height % 2, o.width, o.height);
  // A signal from here on (Ctrl-C reaches ffmpeg too) leaves no video.
  const int stops = StopCount();
  const bool encoded = WriteWhole(
      file,
      [&](const std::string& temporary, std::string* e) {
        args.push_back(temporary);
        std::error_code ec;
        fs::remove(log, ec);
        const bool ran = RunProgram(args, false, log);
        // ffmpeg's own words, kept only for the message.
        const std::string last = LastLineOfFile(log);
        const int count = ran ? CountVideoFrames(temporary, log) : -1;
        if (StopCount() != stops) {
          *e = "interrupted while encoding " + file + "; no video was made";
        } else if (count < 0) {
          *e = "ffmpeg could not write " + file + (last.empty() ? "" : ": " + last);
        } else if (count != static_cast<int>(frames.size())) {
          *e = "ffmpeg wrote " + std::to_string(count) + " of the " +
               std::to_string(frames.size()) + " frames into " + file +
               (last.empty() ? "" : ": " + last) + "; it is not kept";
        } else {
          return true;
        }
        return false;
      },
      &error);
  if (!encoded) return Fail(error, StopCount() != stops ? kInterrupted : 2);
  std::printf("%s\n", file.c_str());
  return 0;
}

// Prints what a run of single frames wrote: the file, or the folder (or
// pattern) and how many frames it holds.
void PrintWritten(const RenderOptions& o, const std::vector<std::string>& written, bool several) {
  if (written.empty()) return;
  if (!several && !HasFrameField(o.out)) {
    std::printf("%s\n", written.front().c_str());
  } else if (HasFrameField(o.out)) {
    std::printf("%s (%zu frames)\n", o.out.c_str(), written.size());
  } else {
    const std::string folder = fs::path(written.front()).parent_path().string();
    if (!o.quiet && several && !NamesFolder(o.out) &&
        Lower(fs::path(o.out).extension().string()) == ".png")
      std::fprintf(stderr,
                   "fxhost render: --out %s names one picture but %zu frames were "
                   "written; they are in the folder %s/\n",
                   o.out.c_str(), written.size(), folder.c_str());
    std::printf("%s/ (%zu frame%s)\n", folder.c_str(), written.size(),
                written.size() == 1 ? "" : "s");
  }
}

// The label an option parameter will show in this run: its default, or what
// --set gives it.
std::vector<OptionSetting> OptionSettings(const std::vector<ParamRow>& rows,
                                          const std::vector<ResolvedSet>& sets) {
  std::vector<OptionSetting> settings;
  for (const ParamRow& r : rows) {
    if (r.type != FF_TYPE_OPTION || r.labels.empty()) continue;
    float value = r.defaultValue;
    for (const ResolvedSet& s : sets)
      if (s.index == r.index) value = s.value;
    const size_t chosen = std::min(r.labels.size() - 1,
                                   static_cast<size_t>(std::max(0L, std::lround(value))));
    settings.push_back({r.displayName.empty() ? r.name : r.displayName, r.labels,
                        r.labels[chosen]});
  }
  return settings;
}

// A run never writes where its input is: an output that is the input, lies
// inside its folder, or (a folder of frames) holds it. Found from real paths
// before anything is made.
bool KeepsInput(const RenderOptions& o, const std::vector<int>& write, bool several,
                std::string* error) {
  if (o.input == "builtin" || o.input == "builtin-unkeyed") return true;
  auto check = [&](const std::string& option, const std::string& output, bool folder) {
    const Overlap overlap = OutputOverlap(o.input, output, folder);
    if (overlap == Overlap::None) return true;
    // A folder of frames is named as --out gives it, or where it leads.
    const std::string shown = option != "--out" || output == o.out || NamesFolder(o.out)
                                  ? (option == "--out" ? o.out : output)
                                  : o.out + " (frames in " + output + "/)";
    *error = option + " " + shown + " " + OverlapWords(overlap) + " the input " + o.input +
             ": it would be written over; write somewhere else";
    return false;
  };
  if (!o.sheetParam.empty()) {
    if (!check("--out", o.out, false)) return false;
  } else if (!several && !NamesFolder(o.out)) {
    if (!check("--out", o.out, false)) return false;
  } else {
    // Every folder the frames go into (a frame-number field in a folder's
    // name makes one per frame).
    std::set<std::string> folders;
    for (const int i : write) folders.insert(fs::path(FramePath(o.out, i, several)).parent_path().string());
    for (const std::string& folder : folders)
      if (!check("--out", folder.empty() ? "." : folder, true)) return false;
  }
  for (const auto& [option, video] : {std::make_pair("--mp4", o.mp4), std::make_pair("--gif", o.gif)})
    if (!video.empty() && !check(option, video, false)) return false;
  return true;
}

// What a frame costs at most in this process beyond what it holds before
// the first one: the host framebuffer, the input texture and the test
// performer's float frame, the plugin's targets, the readback and the
// picture. Measured with llvmpipe on one thread as the growth of VmPeak over
// three frames: 37 bytes a pixel from 2000x2000 to 4000x4000, 32 from there
// to 6000x6000 (the first frame alone, 27); a margin on the steepest.
constexpr size_t kFrameBytesPerPixel = 40;

int Render(const RenderOptions& o) {
  std::string error;
  // Before anything is rendered: encoding needs ffmpeg, and ffprobe to read
  // the video back.
  if ((!o.mp4.empty() || !o.gif.empty()) && (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")))
    return Fail(std::string(o.mp4.empty() ? "--gif" : "--mp4") +
                " needs ffmpeg and ffprobe, which are not installed (not on the PATH)");
  if (!o.sheetParam.empty() && NamesFolder(o.out))
    return Fail("--out for a --sheet is one PNG file, not the folder " + o.out);
  const std::vector<int> write = FramesToWrite(o);
  const bool several = !o.realtime && write.size() > 1;
  if (!KeepsInput(o, write, several, &error)) return Fail(error);

  // Renders follow the host's time, not the wall clock, so they are the same
  // however fast the renderer is. Set before the plugin's first frame.
  SetEnvironment("FX_DEMO_CLOCK", "1");
  // Before the driver starts its threads, so the memory check below holds
  // for them too.
  ShareOneHeapUnderLimit();

  PluginLibrary plugin;
  if (!plugin.Load(o.plugin, &error)) return Fail(error);
  const PluginInfoStruct* info = plugin.Initialise();
  if (!info || info->PluginType != FF_EFFECT)
    return Fail("'" + o.plugin + "' is not an FFGL effect plugin");
  const std::vector<ParamRow> rows = plugin.ReadParameters();
  std::vector<ResolvedSet> sets;
  if (!ResolveSets(rows, o.sets, &sets, &error)) return Fail(error);

  // Every place written to is made and proved writable (and a file already
  // there replaceable) before the first frame; folders made for a run that
  // then writes nothing are taken away, after the input's scratch folder.
  const std::string firstFile =
      o.sheetParam.empty() ? FramePath(o.out, write.front(), several) : o.out;
  const std::string framesFolder = fs::path(firstFile).parent_path().string();
  std::vector<std::string> made;
  struct TidyFolders {
    const std::vector<std::string>& made;
    ~TidyFolders() { RemoveEmptyFolders(made); }
  } tidy{made};
  if (!PrepareFolder(framesFolder, &made, &error)) return Fail(error);
  // Frames this run replaces, in the folder just proved (a frame-number
  // field in a folder's name makes its folders as the frames come).
  for (const int i : write) {
    const std::string path = o.sheetParam.empty() ? FramePath(o.out, i, several) : o.out;
    std::error_code ec;
    if (fs::path(path).parent_path().string() == framesFolder &&
        fs::exists(fs::symlink_status(path, ec)) && !PrepareOutput(path, &made, &error))
      return Fail(error);
  }
  for (const std::string& video : {o.mp4, o.gif})
    if (!video.empty() && !PrepareOutput(video, &made, &error)) return Fail(error);

  InputSource source;
  if (!o.quiet) source.SetOpaqueNote(OpaqueInputNote(OptionSettings(rows, sets)));
  if (!source.Open(o.input, o.inputPremultiplied, o.width, o.height, &error, firstFile)) {
    if (StopRequested()) return Fail("interrupted while reading " + o.input, kInterrupted);
    return Fail(error);
  }

  HeadlessGL gl;
  if (!gl.Create(&error)) return Fail("no GL context: " + error, 1);
  const int largest = LargestFramebufferSide();
  if (o.width > largest || o.height > largest)
    return Fail("--size " + std::to_string(o.width) + "x" + std::to_string(o.height) +
                " is larger than this GL can draw: at most " + std::to_string(largest) +
                " pixels a side");
  const size_t leastBytes =
      kFrameBytesPerPixel * static_cast<size_t>(o.width) * static_cast<size_t>(o.height);
  if (!AddressSpaceLeftFor(leastBytes))
    return Fail("not enough memory for --size " + std::to_string(o.width) + "x" +
                std::to_string(o.height) + ": a frame needs up to " + MebibytesText(leastBytes) +
                " of address space, more than the limit (ulimit -v) leaves");

  int status = 0;
  if (!o.sheetParam.empty()) {
    status = RenderSheet(plugin, o, rows, sets, source);
  } else {
    std::vector<std::string> written;
    Progress progress(o.frames, o.quiet);
    status = RunInstance(plugin, o, sets, source, progress, 0,
                         std::set<int>(write.begin(), write.end()),
                         [&](int i, const std::vector<uint8_t>& rgba) {
                           const std::string path = FramePath(o.out, i, several);
                           std::string saveError;
                           // A frame-number field in a folder's name makes a
                           // folder per frame; otherwise the folder was
                           // prepared before the first frame.
                           const std::string folder = fs::path(path).parent_path().string();
                           if ((folder != framesFolder &&
                                !PrepareFolder(folder, &made, &saveError)) ||
                               !SavePicture(path, ToPicture(rgba, o.width, o.height, o),
                                            &saveError)) {
                             // A full disk, a lost mount: the place, not the
                             // plugin, failed.
                             Fail(saveError, 2);
                             return false;
                           }
                           written.push_back(path);
                           return true;
                         });
    PrintWritten(o, written, several);
    const bool interrupted = status == kInterrupted;
    // An interrupted run still gets a whole video of the frames it wrote.
    for (const auto& [video, gif] : {std::make_pair(o.mp4, false), std::make_pair(o.gif, true)}) {
      if (video.empty() || (status != 0 && !interrupted)) continue;
      if (interrupted && written.empty()) {
        Fail("no frame was written before the interruption, so no " + video + " was made",
             kInterrupted);
        continue;
      }
      const int encoded = Encode(o, written, video, gif);
      if (interrupted && encoded == 0)
        std::fprintf(stderr, "fxhost render: %s holds the %zu frame%s written before the interruption\n",
                     video.c_str(), written.size(), written.size() == 1 ? "" : "s");
      if (encoded != 0) {
        status = encoded;
        break;
      }
    }
    if (status == 0 && StopRequested()) status = Fail("interrupted", kInterrupted);
  }
  plugin.Call(FF_DEINITIALISE, 0u);
  return status;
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
  CatchStopSignals();
  try {
    return Render(o);
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory for --size " + std::to_string(o.width) + "x" +
                std::to_string(o.height) + ": a frame's buffers could not be allocated");
  }
}

}  // namespace fxhost
