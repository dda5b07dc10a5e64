#include "tools/fxhost/PlayOptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tools/fxhost/RenderOptions.h"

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

bool ParseNumber(const std::string& text, double lo, double hi, double* out) {
  std::istringstream in(text);
  double v = 0.0;
  if (!(in >> v) || !in.eof() || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

std::string WithClosest(std::string message, const std::string& name,
                        const std::vector<std::string>& candidates, bool quote) {
  const std::vector<std::string> near = ClosestNames(name, candidates);
  if (near.empty()) return message;
  message += " (closest:";
  for (const std::string& n : near) message += quote ? " \"" + n + "\"" : " " + n;
  return message + ")";
}

namespace {

bool ParseInt(const std::string& text, int lo, int hi, int* out) {
  double v = 0.0;
  if (!ParseNumber(text, lo, hi, &v) || v != std::floor(v)) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

std::string CameraDevice(const std::string& input) {
  if (input == "camera") return "/dev/video0";
  if (input.rfind("camera:", 0) == 0) return input.substr(7);
  return "";
}

bool ParsePlayOptions(int argc, char** argv, PlayOptions* o, std::string* error) {
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--input") {
      if (!value(&o->input)) return false;
    } else if (arg == "--premultiplied") {
      o->inputPremultiplied = true;
    } else if (arg == "--set") {
      if (!value(&v)) return false;
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) {
        *error = "--set takes NAME=VALUE, not '" + v + "'";
        return false;
      }
      o->sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (arg == "--size") {
      if (!value(&v)) return false;
      const size_t x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x), 16, 8192, &o->width) ||
          !ParseInt(v.substr(x + 1), 16, 8192, &o->height)) {
        *error = "--size takes WxH between 16 and 8192, not '" + v + "'";
        return false;
      }
    } else if (arg == "--bpm") {
      if (!value(&v)) return false;
      double bpm = 0.0;
      if (!ParseNumber(v, 20.0, 400.0, &bpm)) {
        *error = "--bpm takes 20 .. 400, not '" + v + "'";
        return false;
      }
      o->bpm = static_cast<float>(bpm);
    } else if (arg == "--background") {
      if (!value(&v)) return false;
      unsigned rgb = 0;
      char* end = nullptr;
      if (v.size() == 7 && v[0] == '#') v.erase(0, 1);
      rgb = static_cast<unsigned>(std::strtoul(v.c_str(), &end, 16));
      if (v.size() != 6 || *end != '\0') {
        *error = "--background takes RRGGBB, not '" + v + "'";
        return false;
      }
      o->checkerboard = false;
      for (int c = 0; c < 3; ++c) o->background[c] = ((rgb >> (16 - 8 * c)) & 0xFFu) / 255.0f;
    } else if (arg == "--no-panel") {
      o->hidePanel = true;
    } else if (arg == "--record") {
      if (!value(&o->record)) return false;
    } else if (arg == "--frames") {
      if (!value(&v)) return false;
      if (!ParseInt(v, 1, 1000000, &o->frames)) {
        *error = "--frames takes a count of at least 1, not '" + v + "'";
        return false;
      }
    } else if (arg == "--screenshot") {
      if (!value(&o->screenshot)) return false;
    } else if (arg == "--dump-panel") {
      o->dumpPanel = true;
    } else if (!arg.empty() && arg[0] == '-') {
      *error = "unknown option '" + arg + "' (fxhost play alone lists them)";
      return false;
    } else if (o->plugin.empty()) {
      o->plugin = arg;
    } else {
      *error = "one plugin only; '" + arg + "' is extra";
      return false;
    }
  }
  if (o->plugin.empty()) {
    *error = "no plugin given";
    return false;
  }
  if (!o->screenshot.empty() && o->frames == 0) {
    *error = "--screenshot needs --frames N";
    return false;
  }
  return true;
}

}  // namespace fxhost
