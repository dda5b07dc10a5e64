// Command-line options of `fxhost render`, parsed without touching GL or the
// plugin, so every bad-input case can be tested on its own.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace fxhost {

struct RenderOptions {
  std::string plugin;
  std::string input = "builtin";  // "builtin", a PNG file, a folder of PNGs, or a video file
  bool inputPremultiplied = false;
  int width = 960;
  int height = 540;
  double fps = 30.0;
  int frames = 1;
  double startTime = 0.0;
  float bpm = 120.0f;
  std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
  std::string out = "out/frame.png";
  // Frames to write: empty = every frame when there are several, else the one.
  std::vector<int> write;
  bool writeLast = false;
  bool hasBackground = false;
  float background[3] = {0.0f, 0.0f, 0.0f};
  std::string mp4;
  std::string gif;
  // Contact sheet over the labels of one option parameter, or over values of
  // a number parameter.
  std::string sheetParam;
  std::vector<std::string> sheetLabels;  // labels or numbers; empty: every label / five steps
  int sheetColumns = 5;
  bool sheetLabelBands = true;  // --no-labels leaves the band under each cell out
  bool quiet = false;
  // Host time follows the wall clock for frames / fps seconds; only the last
  // frame is written.
  bool realtime = false;
};

// Parses the arguments after "render". On error returns false with one line
// of text in *error.
bool ParseRenderOptions(int argc, char** argv, RenderOptions* options, std::string* error);

// Frame indices to write for a run of `frames` frames.
std::vector<int> FramesToWrite(const RenderOptions& options);

// The file for frame `index`: the output path itself for a single written
// frame, else a numbered file (a printf pattern such as "clip/%05d.png" in the
// path is used as given; a plain path becomes a folder of 00000.png ...).
std::string FramePath(const std::string& out, int index, bool several);

// Up to three names nearest to `name` (case-insensitive edit distance),
// for "did you mean" messages.
std::vector<std::string> ClosestNames(const std::string& name,
                                      const std::vector<std::string>& candidates);

extern const char* const kRenderUsage;

}  // namespace fxhost
