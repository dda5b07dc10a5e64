#include "tools/fxhost/InputSource.h"

#include <filesystem>

#include "tools/fxhost/Process.h"
#include "tools/hostlib/Png.h"
#include "tools/hostlib/TestPerformer.h"

namespace fxhost {

namespace fs = std::filesystem;

InputSource::~InputSource() {
  if (!tempFolder.empty()) {
    std::error_code ignored;
    fs::remove_all(tempFolder, ignored);
  }
}

bool InputSource::Open(const std::string& name, bool premult, int w, int h, std::string* error) {
  premultiplied = premult;
  width = w;
  height = h;
  if (name == "builtin") {
    kind = Kind::Builtin;
    return true;
  }
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    kind = Kind::Sequence;
    return ListPngSequence(name, &files, error);
  }
  if (!fs::exists(name, ec)) {
    *error = "input '" + name + "' does not exist";
    return false;
  }
  std::string pngError;
  if (ReadPng(name, &still, &pngError)) {
    kind = Kind::Still;
    if (!premultiplied) PremultiplyAlpha(still);
    return true;
  }
  // Not a PNG: a video, when ffmpeg can decode it.
  if (!HaveProgram("ffmpeg")) {
    *error = pngError;
    return false;
  }
  if (!MakeTempFolder("fxhost-video", &tempFolder)) {
    *error = "cannot make a folder for the decoded video";
    return false;
  }
  // Straight alpha is kept when the video has it (png carries rgba).
  if (!RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", name, "-pix_fmt", "rgba",
                   tempFolder + "/%05d.png"},
                  true)) {
    *error = "'" + name + "' is neither a PNG nor a video ffmpeg can read";
    return false;
  }
  kind = Kind::Sequence;
  return ListPngSequence(tempFolder, &files, error);
}

bool InputSource::Frame(int index, double t, Image* out, std::string* error) {
  switch (kind) {
    case Kind::Builtin:
      *out = RenderTestPerformer(t, width, height);
      return true;
    case Kind::Still:
      *out = still;
      return true;
    case Kind::Sequence: {
      const int i = index % static_cast<int>(files.size());
      if (i != cachedIndex) {
        if (!ReadPng(files[static_cast<size_t>(i)], &cached, error)) return false;
        if (!premultiplied) PremultiplyAlpha(cached);
        cachedIndex = i;
      }
      *out = cached;
      return true;
    }
  }
  return false;
}

}  // namespace fxhost
