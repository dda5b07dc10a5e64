// Command-line options of `fxhost play`, parsed before any window or plugin.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace fxhost {

struct PlayOptions {
  std::string plugin;
  // "builtin", a PNG, a folder of PNGs, a video file, or "camera" /
  // "camera:DEVICE" (default device /dev/video0).
  std::string input = "builtin";
  bool inputPremultiplied = false;
  // The window's size in screen units; the plugin renders at its framebuffer's
  // size. The default keeps llvmpipe interactive.
  int width = 640;
  int height = 360;
  float bpm = 120.0f;
  std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
  bool checkerboard = true;
  float background[3] = {0.0f, 0.0f, 0.0f};
  // Headless check: this many frames on a fixed time step, then the window's
  // picture to `screenshot`, then exit.
  int frames = 0;
  std::string screenshot;
  std::string record;  // record from the first frame into this MP4
  bool hidePanel = false;
  bool dumpPanel = false;
};

// Parses the arguments after "play"; on error one line in *error.
bool ParsePlayOptions(int argc, char** argv, PlayOptions* options, std::string* error);

// "camera" / "camera:DEVICE" as a device path, or "" for other inputs.
std::string CameraDevice(const std::string& input);

extern const char* const kPlayUsage;

}  // namespace fxhost
