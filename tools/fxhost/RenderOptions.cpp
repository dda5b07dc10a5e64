/*
 * Turns the arguments of `fxhost render` into a checked RenderOptions and works out which frames
 * to write and under what names. ParseRenderOptions goes in two steps: a table of options stores
 * the values straight into the struct, then checks that span several options run on the result.
 * FramesToWrite picks the frame indices from those options, and FramePath maps an index to a path.
 * The parser itself uses FramesToWrite, HasFrameField and NamesFolder to judge --out, so changing
 * their rules also changes which command lines are accepted.
 */
#include "tools/fxhost/RenderOptions.h"

#include "tools/fxhost/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <tuple>

namespace fxhost {

// The defaults quoted here repeat the initialisers in RenderOptions and the "Palette" of the
// --sheet handler, so they have to change together. %05d and %d stand as plain characters: print
// the text as it is, not as a printf format.
const char* const kRenderUsage =
    "usage: fxhost render PLUGIN [options]\n"
    "  --input SRC          builtin (default), builtin-unkeyed (over a backdrop),\n"
    "                       a PNG, a folder of numbered PNGs, or a video file\n"
    "                       (needs ffmpeg); each frame is stretched to --size, and\n"
    "                       a sequence shorter than --frames starts again\n"
    "  --premultiplied      the input PNGs already hold premultiplied colour\n"
    "  --size WxH           output size (default 960x540)\n"
    "  --fps N              host frame rate (default 30)\n"
    "  --frames N           frames to run (default 1)\n"
    "  --start T            host time of the first frame in seconds (default 0)\n"
    "  --bpm N              tempo; the bar phase follows the host time (default 120)\n"
    "  --set NAME=VALUE     a parameter by name or display name; options by label\n"
    "  --out PATH           output PNG (default out/frame.png); a folder (ending\n"
    "                       in /) for numbered frames; a name with %05d (or %d)\n"
    "                       for the frame number\n"
    "  --write LIST         frames to write: all, last, or indices like 0,10,59\n"
    "  --background RRGGBB  composite over an opaque colour (default: keep alpha)\n"
    "  --mp4 FILE, --gif FILE  encode the written frames, in order, one after\n"
    "                       another at --fps (needs ffmpeg); an MP4's sides are\n"
    "                       even, an odd one gets a black edge\n"
    "  --sheet [NAME[=V1,V2]]  one cell per label of an option parameter\n"
    "                       (default Palette) or per value of a number parameter\n"
    "                       (default five steps over its range), side by side in\n"
    "                       one PNG, each labelled in a band under it; with\n"
    "                       --write LIST a row per value, a column per frame\n"
    "  --columns N          cells per row of a sheet (default 5)\n"
    "  --crop WxH+X+Y       a sheet cell shows only this part of each frame:\n"
    "                       W x H pixels from column X, row Y (top left 0+0);\n"
    "                       render a larger --size and crop to zoom in\n"
    "  --gap N              pixels between the cells of a sheet (default 0)\n"
    "  --no-labels          a sheet without the label bands\n"
    "  --realtime           live: host time follows the wall clock for frames/fps\n"
    "                       seconds, frames are dropped when rendering is slower;\n"
    "                       the last frame is written\n"
    "  --quiet              no progress and no notes (written paths still printed)\n"
    "Values follow an option as the next word or after '=' (--sheet=Palette).\n"
    "Ctrl-C finishes the frame in hand, keeps what was written and exits 130.\n";

namespace {

// An empty part between two separators is kept, but one at the end is lost because getline finds
// nothing more to read: "a,,b" gives three parts, "a," gives one and "" gives none.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, sep)) parts.push_back(part);
  return parts;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which a signed char above 127 would
  // give, hence the inner cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Handlers write into *o as they go, so after a false return it may be partly changed. `error`
// must not be null, since fail writes through it.
bool ParseRenderOptions(int argc, char** argv, RenderOptions* o, std::string* error) {
  const std::vector<Option> options = {
      Text("--input", "builtin, builtin-unkeyed, a PNG, a folder of PNGs or a video file",
           &o->input),
      Flag("--premultiplied", &o->inputPremultiplied),
      // The GL says what it can make; this only keeps the numbers sane.
      Size("--size", 1, kLargestSide, &o->width, &o->height),
      Number("--fps", 1.0, 1000.0, &o->fps),
      WholeNumber("--frames", 1, 1000000, &o->frames),
      Number("--start", -1e6, 1e6, &o->startTime),
      Number("--bpm", 1.0, 1000.0, &o->bpm),
      NameValue("--set", &o->sets),
      Text("--out", "a PNG file, a folder or a name with %05d", &o->out),
      {"--write", Option::Value::Required, "all, last or frame indices like 0,10,59",
       [o](const std::string& v) {
         // Starting afresh lets a later --write replace an earlier one, "last" included.
         o->write.clear();
         o->writeLast = v == "last";
         // "all" is stored as an empty list with writeLast false, the same as no --write;
         // FramesToWrite expands it.
         if (v == "last" || v == "all") return true;
         for (const std::string& part : Split(v, ',')) {
           long index = 0;
           if (!ParseWholeNumber(part, 0, 1000000, &index)) return false;
           o->write.push_back(static_cast<int>(index));
         }
         // Split drops a final empty part, so "0,10," would pass as 0 and 10 without the look at
         // the last character. The empty test comes first and keeps back() off an empty string.
         return !o->write.empty() && v.back() != ',';
       }},
      Colour("--background", o->background, &o->hasBackground),
      Text("--mp4", "an MP4 file to write", &o->mp4),
      Text("--gif", "a GIF file to write", &o->gif),
      {"--sheet", Option::Value::Optional, "a parameter NAME or NAME=V1,V2,...",
       [o](const std::string& v) {
         // A non-empty sheetParam is also how the checks below know that a sheet was asked for.
         o->sheetParam = "Palette";
         o->sheetLabels.clear();
         if (v.empty()) return true;
         const size_t eq = v.find('=');
         // Without '=' eq is npos and substr takes the whole text. "Size=1,2" gives the parameter
         // Size with values 1 and 2; "Size=" and "=1" are refused by the return below.
         o->sheetParam = v.substr(0, eq);
         if (eq != std::string::npos) o->sheetLabels = Split(v.substr(eq + 1), ',');
         return !o->sheetParam.empty() &&
                (eq == std::string::npos || !o->sheetLabels.empty());
       }},
      WholeNumber("--columns", 1, 64, &o->sheetColumns),
      {"--crop", Option::Value::Required, "WxH+X+Y, like 240x300+100+20",
       [o](const std::string& v) {
         // regex_match must cover the whole text and admits digits only, so signs and spaces are
         // refused here.
         static const std::regex kGeometry("([0-9]+)x([0-9]+)\\+([0-9]+)\\+([0-9]+)");
         std::smatch m;
         long n[4] = {0, 0, 0, 0};
         if (!std::regex_match(v, m, kGeometry)) return false;
         // Sides start at 1 and offsets at 0, so a cropWidth above 0 marks a crop as given.
         // 240x300+100+20 fills n with 240, 300, 100, 20; the fields are set only once all four
         // have parsed.
         for (int i = 0; i < 4; ++i)
           if (!ParseWholeNumber(m[i + 1].str(), i < 2 ? 1 : 0, kLargestSide, &n[i])) return false;
         o->cropWidth = static_cast<int>(n[0]);
         o->cropHeight = static_cast<int>(n[1]);
         o->cropX = static_cast<int>(n[2]);
         o->cropY = static_cast<int>(n[3]);
         return true;
       }},
      WholeNumber("--gap", 0, 256, &o->sheetGap),
      {"--no-labels", Option::Value::None, "",
       [o](const std::string&) {
         o->sheetLabelBands = false;
         return true;
       }},
      Flag("--quiet", &o->quiet),
      Flag("--realtime", &o->realtime),
  };
  // The checks after this compare options with one another, so they wait for the whole line and
  // the order of options does not matter.
  if (!ParseCommandLine(argc, argv, options, &o->plugin, error)) return false;
  auto fail = [&](const std::string& message) {
    *error = message;
    return false;
  };
  // Frames count from 0: with --frames 10, index 9 is the last one accepted.
  for (int index : o->write)
    if (index >= o->frames)
      return fail("--write names frame " + std::to_string(index) + ", but --frames " +
                  std::to_string(o->frames) + " runs frames 0.." + std::to_string(o->frames - 1));
  if (!o->sheetParam.empty() && (!o->mp4.empty() || !o->gif.empty()))
    return fail("--mp4 and --gif encode a clip, not a --sheet");
  // When both are given without a sheet, the message names --crop.
  if (o->sheetParam.empty() && (o->cropWidth > 0 || o->sheetGap > 0))
    return fail(std::string(o->cropWidth > 0 ? "--crop" : "--gap") +
                " shapes the cells of a --sheet; add --sheet");
  // 240x300+100+20 needs a frame of at least 340 x 320. Each term is at most kLargestSide, so the
  // int sums cannot overflow.
  if (o->cropWidth > 0 &&
      (o->cropX + o->cropWidth > o->width || o->cropY + o->cropHeight > o->height))
    return fail("--crop " + std::to_string(o->cropWidth) + "x" + std::to_string(o->cropHeight) +
                "+" + std::to_string(o->cropX) + "+" + std::to_string(o->cropY) +
                " reaches outside the frame of --size " + std::to_string(o->width) + "x" +
                std::to_string(o->height));
  if (o->realtime && !o->write.empty())
    return fail("--realtime writes only the last frame; leave --write out");
  // fxhost writes PNG pictures and MP4 and GIF videos, nothing else: a name
  // that promises another format is refused, not filled with PNG bytes.
  const bool several = !o->realtime && FramesToWrite(*o).size() > 1;
  const std::string outExtension = Lower(std::filesystem::path(o->out).extension().string());
  // A name without an extension counts as a folder only when several frames go there: with
  // --frames 3, out/clip passes and FramePath gives out/clip/00000.png; with one frame it is
  // refused unless that folder exists.
  const bool becomesFolder = outExtension.empty() && several && !HasFrameField(o->out) &&
                             o->sheetParam.empty();
  if (!NamesFolder(o->out) && outExtension != ".png" && !becomesFolder)
    return fail("--out " + o->out + ": fxhost writes PNG pictures; name a .png file" +
                (o->sheetParam.empty() ? ", a folder ending in /, or a .png name with %05d"
                                       : std::string(" for the --sheet")));
  // An empty name means the option was not given. `extension` is a const char*, but the other side
  // is a std::string, so != compares text.
  for (const auto& [option, video, extension] :
       {std::make_tuple("--mp4", o->mp4, ".mp4"), std::make_tuple("--gif", o->gif, ".gif")})
    if (!video.empty() && Lower(std::filesystem::path(video).extension().string()) != extension)
      return fail(std::string(option) + " " + video + ": the video's name must end in " + extension);
  return true;
}

// Expects frames to be at least 1, as the parser ensures. The order and repeats of --write are
// kept: "5,0,5" gives 5, 0, 5.
std::vector<int> FramesToWrite(const RenderOptions& o) {
  std::vector<int> frames;
  if (o.writeLast || (o.frames == 1 && o.write.empty())) {
    frames.push_back(o.frames - 1);
  } else if (o.write.empty()) {
    for (int i = 0; i < o.frames; ++i) frames.push_back(i);
  } else {
    // The parser already refuses indices past the end; this holds the rule for options filled in
    // another way.
    for (int i : o.write)
      if (i < o.frames) frames.push_back(i);
  }
  return frames;
}

namespace {

// The first %d or %0Nd in `out`: its position and length, or npos.
std::pair<size_t, size_t> FrameField(const std::string& out) {
  // The match is 2 characters long for %d and 4 for %05d, which is how FramePath tells them apart.
  // %5d and %010d do not match and stay plain text.
  static const std::regex kField("%(0[1-9])?d");
  std::smatch match;
  if (!std::regex_search(out, match, kField)) return {std::string::npos, 0};
  return {static_cast<size_t>(match.position(0)), static_cast<size_t>(match.length(0))};
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

}  // namespace

bool HasFrameField(const std::string& out) { return FrameField(out).first != std::string::npos; }

bool NamesFolder(const std::string& out) {
  std::error_code ec;
  // A field wins over a final separator, so "shots_%d/" is not a folder. With the error_code
  // overload, a path that cannot be examined counts as no folder instead of throwing.
  return !HasFrameField(out) && (EndsWithSeparator(out) || std::filesystem::is_directory(out, ec));
}

std::string FramePath(const std::string& out, int index, bool several) {
  const auto [at, length] = FrameField(out);
  if (at != std::string::npos) {
    // In %05d the width digit sits at at + 2; plain %d gets width 1 and so no padding. Index 42
    // becomes 00042, while 123456 keeps its six digits.
    const int digits = length == 4 ? out[at + 2] - '0' : 1;
    std::string number = std::to_string(index);
    if (static_cast<int>(number.size()) < digits)
      number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    return out.substr(0, at) + number + out.substr(at + length);
  }
  if (!several && !NamesFolder(out)) return out;
  // Separators at the end are stripped, but a lone "/" stays, as it is the root.
  std::string folder = out;
  while (EndsWithSeparator(folder) && folder.size() > 1) folder.pop_back();
  // For several frames clip.png becomes the folder clip. The length test keeps a bare ".png" from
  // shrinking to nothing.
  if (folder.size() > 4 && Lower(folder.substr(folder.size() - 4)) == ".png")
    folder.resize(folder.size() - 4);
  std::string name = std::to_string(index);
  // 7 becomes 00007. The condition keeps the unsigned subtraction from wrapping for numbers longer
  // than five digits.
  name.insert(0, name.size() < 5 ? 5 - name.size() : 0, '0');
  return (std::filesystem::path(folder) / (name + ".png")).string();
}

}  // namespace fxhost
