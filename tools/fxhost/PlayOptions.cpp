/*
 * Describes the options as a table in which each entry holds the address of the PlayOptions field
 * it fills, and hands that table to ParseCommandLine. Checks that involve more than one option, or
 * a file name's ending, run only after the whole line has parsed. CameraDevice stands apart: it
 * sorts out the input string later and needs nothing but that string.
 */
#include "tools/fxhost/PlayOptions.h"

#include <tuple>

#include "tools/fxhost/CommandLine.h"
#include "tools/fxhost/OutputFiles.h"

namespace fxhost {

const char* const kPlayUsage =
    "usage: fxhost play PLUGIN [options]\n"
    "  --input SRC          builtin (default), a PNG, a folder of numbered PNGs,\n"
    "                       a video file, or camera[:DEVICE] (needs ffmpeg)\n"
    "  --premultiplied      the input PNGs already hold premultiplied colour\n"
    "  --set NAME=VALUE     a parameter by name or display name; options by label\n"
    "  --size WxH           window size (default 640x360)\n"
    "  --bpm N              tempo (default 120; T taps it)\n"
    "  --background RRGGBB  show the output over a colour (default: checkerboard)\n"
    "  --no-panel           no panel over the picture (for captures)\n"
    "  --record FILE.mp4    record from the first frame (R starts and stops)\n"
    "  --frames N --screenshot FILE.png\n"
    "                       run N frames on a fixed step, save the window, print\n"
    "                       the settings as an fxhost render line, exit\n"
    "  --dump-panel         print the panel's widgets and exit; with --frames,\n"
    "                       as the panel stands after the run\n"
    "keys: space pause, right arrow one frame, S screenshot, R record, T tap tempo,\n"
    "      F fullscreen, Esc quit\n";

std::string CameraDevice(const std::string& input) {
  if (input == "camera") return "/dev/video0";
  // rfind with position 0 can match only at the very start, so "camera:/dev/video2" gives
  // "/dev/video2" while a path such as "my/camera:1.png" is no camera.
  if (input.rfind("camera:", 0) == 0) return input.substr(7);
  return "";
}

bool ParsePlayOptions(int argc, char** argv, PlayOptions* o, std::string* error) {
  // A separate flag is needed because the colour cannot tell: black is both the initial value and
  // a valid choice.
  bool background = false;
  const std::vector<Option> options = {
      Text("--input", "builtin, a PNG, a folder of PNGs, a video file or camera[:DEVICE]",
           &o->input),
      Flag("--premultiplied", &o->inputPremultiplied),
      NameValue("--set", &o->sets),
      // A window: small enough to place, large enough for the panel.
      Size("--size", 16, 8192, &o->width, &o->height),
      Number("--bpm", 1.0, 1000.0, &o->bpm),
      Colour("--background", o->background, &background),
      Flag("--no-panel", &o->hidePanel),
      Text("--record", "an MP4 file to write", &o->record),
      WholeNumber("--frames", 1, 1000000, &o->frames),
      Text("--screenshot", "a PNG file to write", &o->screenshot),
      Flag("--dump-panel", &o->dumpPanel),
  };
  if (!ParseCommandLine(argc, argv, options, &o->plugin, error)) return false;
  o->checkerboard = !background;
  // Zero can only mean that --frames was not given, since the option accepts nothing below 1. The
  // reverse is allowed: --frames without --screenshot passes.
  if (!o->screenshot.empty() && o->frames == 0) {
    *error = "--screenshot needs --frames N";
    return false;
  }
  // A name that promises another format than the one written is refused.
  for (const auto& [option, file, extension] :
       {std::make_tuple("--screenshot", o->screenshot, ".png"),
        std::make_tuple("--record", o->record, ".mp4")})
    if (!file.empty() && !HasExtension(file, extension)) {
      *error = std::string(option) + " " + file + ": the name must end in " + extension;
      return false;
    }
  return true;
}

}  // namespace fxhost
