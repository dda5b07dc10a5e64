#include "tools/fxhost/RenderOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace fxhost {

const char* const kRenderUsage =
    "usage: fxhost render PLUGIN [options]\n"
    "  --input SRC          builtin (default), builtin-unkeyed (over a backdrop),\n"
    "                       a PNG, a folder of numbered PNGs, or a video file\n"
    "                       (needs ffmpeg)\n"
    "  --premultiplied      the input PNGs already hold premultiplied colour\n"
    "  --size WxH           output size (default 960x540)\n"
    "  --fps N              host frame rate (default 30)\n"
    "  --frames N           frames to run (default 1)\n"
    "  --start T            host time of the first frame in seconds (default 0)\n"
    "  --bpm N              tempo; the bar phase follows the host time (default 120)\n"
    "  --set NAME=VALUE     a parameter by name or display name; options by label\n"
    "  --out PATH           output PNG, or a folder / printf pattern for several\n"
    "  --write LIST         frames to write: all, last, or indices like 0,10,59\n"
    "  --background RRGGBB  composite over an opaque colour (default: keep alpha)\n"
    "  --mp4 FILE, --gif FILE  encode the written frames (needs ffmpeg)\n"
    "  --sheet [NAME[=V1,V2]]  one cell per label of an option parameter\n"
    "                       (default Palette) or per value of a number parameter\n"
    "                       (default five steps over its range), side by side in\n"
    "                       one PNG, each labelled in a band under it; with\n"
    "                       --write LIST a row per value, a column per frame\n"
    "  --columns N          cells per row of a sheet (default 5)\n"
    "  --no-labels          a sheet without the label bands\n"
    "  --realtime           live: host time follows the wall clock for frames/fps\n"
    "                       seconds, frames are dropped when rendering is slower;\n"
    "                       the last frame is written\n"
    "  --quiet              no progress and no notes (written paths still printed)\n";

namespace {

bool ParseInt(const std::string& text, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ParseDouble(const std::string& text, double lo, double hi, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, sep)) parts.push_back(part);
  return parts;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

bool ParseRenderOptions(int argc, char** argv, RenderOptions* o, std::string* error) {
  auto fail = [&](const std::string& message) {
    *error = message;
    return false;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string v;
    if (arg.empty() || arg[0] != '-') {
      if (!o->plugin.empty()) return fail("unexpected argument '" + arg + "'");
      o->plugin = arg;
    } else if (arg == "--input") {
      if (!value(&o->input)) return fail("--input needs a value");
    } else if (arg == "--premultiplied") {
      o->inputPremultiplied = true;
    } else if (arg == "--size") {
      if (!value(&v)) return fail("--size needs WxH");
      const size_t x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x), 1, 16384, &o->width) ||
          !ParseInt(v.substr(x + 1), 1, 16384, &o->height))
        return fail("--size takes WxH with each side 1..16384, not '" + v + "'");
    } else if (arg == "--fps") {
      if (!value(&v) || !ParseDouble(v, 1.0, 1000.0, &o->fps))
        return fail("--fps takes a number from 1 to 1000");
    } else if (arg == "--frames") {
      if (!value(&v) || !ParseInt(v, 1, 1000000, &o->frames))
        return fail("--frames takes a whole number from 1");
    } else if (arg == "--start") {
      if (!value(&v) || !ParseDouble(v, -1e6, 1e6, &o->startTime))
        return fail("--start takes a time in seconds");
    } else if (arg == "--bpm") {
      double bpm = 0;
      if (!value(&v) || !ParseDouble(v, 1.0, 1000.0, &bpm)) return fail("--bpm takes 1..1000");
      o->bpm = static_cast<float>(bpm);
    } else if (arg == "--set") {
      if (!value(&v)) return fail("--set needs NAME=VALUE");
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
        return fail("--set takes NAME=VALUE, not '" + v + "'");
      o->sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (arg == "--out") {
      if (!value(&o->out) || o->out.empty()) return fail("--out needs a path");
    } else if (arg == "--write") {
      if (!value(&v)) return fail("--write needs all, last or a list of frame indices");
      o->write.clear();
      o->writeLast = false;
      if (v == "last") {
        o->writeLast = true;
      } else if (v != "all") {
        for (const std::string& part : Split(v, ',')) {
          int index = 0;
          if (!ParseInt(part, 0, 1000000, &index))
            return fail("--write takes all, last or indices like 0,10,59, not '" + v + "'");
          o->write.push_back(index);
        }
      }
    } else if (arg == "--background") {
      if (!value(&v)) return fail("--background needs RRGGBB");
      if (!v.empty() && v[0] == '#') v.erase(0, 1);
      if (v.size() != 6 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return fail("--background takes a colour RRGGBB, not '" + v + "'");
      const unsigned long rgb = std::strtoul(v.c_str(), nullptr, 16);
      for (int c = 0; c < 3; ++c)
        o->background[c] = static_cast<float>((rgb >> (16 - 8 * c)) & 0xFF) / 255.0f;
      o->hasBackground = true;
    } else if (arg == "--mp4") {
      if (!value(&o->mp4)) return fail("--mp4 needs a file");
    } else if (arg == "--gif") {
      if (!value(&o->gif)) return fail("--gif needs a file");
    } else if (arg == "--sheet") {
      o->sheetParam = "Palette";
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        v = argv[++i];
        const size_t eq = v.find('=');
        o->sheetParam = v.substr(0, eq);
        if (eq != std::string::npos) o->sheetLabels = Split(v.substr(eq + 1), ',');
      }
    } else if (arg == "--columns") {
      if (!value(&v) || !ParseInt(v, 1, 64, &o->sheetColumns))
        return fail("--columns takes 1..64");
    } else if (arg == "--no-labels") {
      o->sheetLabelBands = false;
    } else if (arg == "--quiet") {
      o->quiet = true;
    } else if (arg == "--realtime") {
      o->realtime = true;
    } else {
      std::string message = "unknown option '" + arg + "'";
      const std::vector<std::string> near =
          ClosestNames(arg, {"--input", "--premultiplied", "--size", "--fps", "--frames",
                             "--start", "--bpm", "--set", "--out", "--write", "--background",
                             "--mp4", "--gif", "--sheet", "--columns", "--no-labels", "--quiet",
                             "--realtime"});
      if (!near.empty()) message += " (did you mean " + near.front() + "?)";
      return fail(message);
    }
  }
  if (o->plugin.empty()) return fail("no plugin given");
  for (int index : o->write)
    if (index >= o->frames)
      return fail("--write names frame " + std::to_string(index) + ", but --frames " +
                  std::to_string(o->frames) + " runs frames 0.." + std::to_string(o->frames - 1));
  if (!o->sheetParam.empty() && (!o->mp4.empty() || !o->gif.empty()))
    return fail("--mp4 and --gif encode a clip, not a --sheet");
  if (o->realtime && !o->write.empty())
    return fail("--realtime writes only the last frame; leave --write out");
  return true;
}

std::vector<int> FramesToWrite(const RenderOptions& o) {
  std::vector<int> frames;
  if (o.writeLast || (o.frames == 1 && o.write.empty())) {
    frames.push_back(o.frames - 1);
  } else if (o.write.empty()) {
    for (int i = 0; i < o.frames; ++i) frames.push_back(i);
  } else {
    for (int i : o.write)
      if (i < o.frames) frames.push_back(i);
  }
  return frames;
}

std::string FramePath(const std::string& out, int index, bool several) {
  if (out.find('%') != std::string::npos) {
    char path[4096];
    std::snprintf(path, sizeof path, out.c_str(), index);
    return path;
  }
  if (!several) return out;
  char name[32];
  std::snprintf(name, sizeof name, "%05d.png", index);
  std::string folder = out;
  if (folder.size() > 4 && Lower(folder.substr(folder.size() - 4)) == ".png")
    folder.resize(folder.size() - 4);
  return folder + "/" + name;
}

std::vector<std::string> ClosestNames(const std::string& name,
                                      const std::vector<std::string>& candidates) {
  const std::string key = Lower(name);
  std::vector<std::pair<size_t, std::string>> scored;
  for (const std::string& c : candidates) {
    const size_t d = EditDistance(key, Lower(c));
    // Close enough to be a slip, or a prefix of it.
    if (d <= std::max<size_t>(2, key.size() / 3) || Lower(c).rfind(key, 0) == 0)
      scored.emplace_back(d, c);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < scored.size() && i < 3; ++i) out.push_back(scored[i].second);
  return out;
}

}  // namespace fxhost
