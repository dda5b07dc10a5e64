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
  // --crop WxH+X+Y: the part of each frame a sheet cell shows (pixels of
  // --size, top row first); cropWidth 0 means the whole frame.
  int cropWidth = 0, cropHeight = 0, cropX = 0, cropY = 0;
  // --gap N: pixels of the band's colour between neighbouring cells, so that
  // what reaches a cell's border (debris, haze) does not run into the next.
  int sheetGap = 0;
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

// The file for frame `index`. `out` may hold one frame-number field, %d or
// %0Nd (N 1..9), which the index replaces; every other character, '%'
// included, is taken as it is. Without a field: `out` itself for a single
// frame, unless it names a folder (ends in a separator or is one); otherwise
// the folder `out` (less a .png extension) holding 00000.png, 00001.png ...
std::string FramePath(const std::string& out, int index, bool several);
bool HasFrameField(const std::string& out);
// `out` is a folder for the frames, however many there are.
bool NamesFolder(const std::string& out);

// The largest side --size accepts; the GL's own limit is checked once a
// context exists.
constexpr int kLargestSide = 65536;

extern const char* const kRenderUsage;

}  // namespace fxhost
