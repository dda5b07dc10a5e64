/*
 * Supplies a host's input pictures from one of four sources: a drawn performer, the same over a
 * backdrop, a single PNG, or a sequence of PNGs. Open settles the source once, and a video becomes
 * a sequence by being decoded into a scratch folder. Frame then delivers pictures by index or
 * time, with file pictures premultiplied unless the caller said they already are. Things the user
 * should know gather in one note text, which TakeNote hands over and clears.
 */
#include "tools/fxhost/InputSource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "tools/fxhost/OutputFiles.h"
#include "tools/fxhost/Process.h"
#include "tools/hostlib/Png.h"
#include "tools/hostlib/TestPerformer.h"

namespace fxhost {

namespace fs = std::filesystem;

// Only a decoded video sets tempFolder, so a folder of PNGs the user named is never removed. The
// error_code overload keeps a failed removal from throwing out of the destructor.
InputSource::~InputSource() {
  if (!tempFolder.empty()) {
    std::error_code ignored;
    fs::remove_all(tempFolder, ignored);
  }
}

namespace {

// Unkeyed video: the performer over an opaque studio backdrop, dark at the top
// and lighter towards a floor, with faint vertical stripes, so a luma key has
// shades to separate.
void OverBackdrop(Image& frame) {
  for (int y = 0; y < frame.height; ++y) {
    // Runs from 0 in the top row to 1 in the bottom one; the max avoids dividing by zero in a
    // picture one row high.
    const float v = static_cast<float>(y) / static_cast<float>(std::max(1, frame.height - 1));
    for (int x = 0; x < frame.width; ++x) {
      std::uint8_t* p = frame.At(x, y);
      const float stripe = (x / std::max(1, frame.width / 12)) % 2 ? 8.0f : 0.0f;
      // Goes from 10 at the top to 80 at the bottom, plus 8 in each second stripe.
      const float base = 10.0f + 70.0f * v * v + stripe;
      const float rgb[3] = {base * 0.85f, base * 0.95f, base * 1.2f};
      // Read before alpha is overwritten below. The sum treats the performer as premultiplied: at
      // alpha 255 only 127/255 is added, which the cast drops, so the pixel stays as it was; at
      // alpha 0 the backdrop replaces it, rounded.
      const unsigned a = p[3];
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>(p[c] + (rgb[c] * (255u - a) + 127.0f) / 255.0f);
      p[3] = 255;
    }
  }
}

}  // namespace

namespace {

// The files of `folder` a PNG sequence leaves out: regular files that are not
// hidden and not named .png.
std::vector<std::string> NotPngs(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error ends the walk and keeps the names found so far, which is enough because they only
  // feed a note.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code look;
    if (name.empty() || name[0] == '.' || ext == ".png" || !fs::is_regular_file(it->path(), look))
      continue;
    names.push_back(name);
  }
  // Directory order is unspecified; sorting makes the note the same on each run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Words the advice for an input without transparency, or returns an empty text when none is due.
// The ways it lists depend on the labels the plugin really offers, so a plugin without "Luma Key"
// or "Full Frame" isn't credited with them.
std::string OpaqueInputNote(const std::vector<OptionSetting>& options) {
  auto find = [&](const std::string& shown) -> const OptionSetting* {
    for (const OptionSetting& o : options)
      if (o.shown == shown) return &o;
    return nullptr;
  };
  auto has = [](const OptionSetting* o, const std::string& label) {
    return o && std::find(o->labels.begin(), o->labels.end(), label) != o->labels.end();
  };
  const OptionSetting* scope = find("Scope");
  const OptionSetting* mask = find("Mask Source");
  // A whole-frame coat asked for, or a key that does not read alpha.
  if (scope && scope->chosen == "Full Frame") return "";
  if (mask && mask->chosen.find("Alpha") == std::string::npos) return "";
  std::string ways = "key the clip upstream (a keyer that leaves the background transparent)";
  if (has(mask, "Luma Key")) ways += ", or --set \"Mask Source=Luma Key\" to key it by brightness";
  if (has(scope, "Full Frame"))
    ways += ", or --set \"Scope=Full Frame\" when a whole-frame coat is meant";
  return "the input has no transparent pixel, so the whole frame is taken as the performer and "
         "coated; " + ways;
}

// Tries the cases in a fixed order: built-in names, a folder, a missing path, a PNG, and last a
// video. The order matters, since a file that is no PNG is only handed to ffmpeg once the earlier
// cases are ruled out.
bool InputSource::Open(const std::string& name, bool premult, int w, int h, std::string* error,
                       const std::string& scratchBeside) {
  premultiplied = premult;
  width = w;
  height = h;
  // Checked before the file system, so a file or folder of the same name needs a path such as
  // "./builtin".
  if (name == "builtin" || name == "builtin-unkeyed") {
    kind = name == "builtin" ? Kind::Builtin : Kind::BuiltinUnkeyed;
    return true;
  }
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    kind = Kind::Sequence;
    if (!ListPngSequence(name, &files, error)) return false;
    const std::vector<std::string> others = NotPngs(name);
    if (!others.empty()) {
      std::string listed;
      for (size_t i = 0; i < others.size() && i < 3; ++i) listed += (i ? ", " : "") + others[i];
      if (others.size() > 3) listed += ", ...";
      AddNote("the input folder " + name + " holds " + std::to_string(others.size()) + " file" +
              (others.size() == 1 ? "" : "s") + " that " + (others.size() == 1 ? "is" : "are") +
              " not PNG (" + listed + "); " +
              (files.size() == 1 ? std::string("only its .png file is a frame")
                                 : "only its " + std::to_string(files.size()) + " .png files are frames"));
    }
    return true;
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
  // A file named .png that does not decode is a broken picture, not a video.
  std::string extension = fs::path(name).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".png") {
    *error = pngError;
    return false;
  }
  // Otherwise a video, which ffmpeg decodes.
  if (!HaveProgram("ffmpeg")) {
    *error = "'" + name + "' is not a PNG; a video input needs ffmpeg, which is not installed "
             "(not on the PATH)";
    return false;
  }
  std::string why;
  // The path goes straight into the member, so the destructor can clear the folder away even when
  // decoding fails below.
  if (!MakeScratchFolder(scratchBeside.empty() ? name : scratchBeside, "video", &tempFolder,
                         &why)) {
    *error = "no folder for the decoded video: " + why;
    return false;
  }
  // Straight alpha is kept when the video has it (png carries rgba).
  if (!RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", name, "-pix_fmt", "rgba",
                   tempFolder + "/%05d.png"},
                  true)) {
    *error = "'" + name + "' is not a PNG, nor a video ffmpeg can read";
    return false;
  }
  kind = Kind::Sequence;
  return ListPngSequence(tempFolder, &files, error);
}

// The drawn sources depend on t alone and the sequence on index alone; a still ignores t and uses
// index just for its note.
bool InputSource::Frame(int index, double t, Image* out, std::string* error) {
  switch (kind) {
    case Kind::Builtin:
      *out = RenderTestPerformer(t, width, height);
      return true;
    case Kind::BuiltinUnkeyed:
      *out = RenderTestPerformer(t, width, height);
      OverBackdrop(*out);
      NoteOpaque(*out);
      return true;
    case Kind::Still:
      *out = still;
      NoteSize(*out, index);
      NoteOpaque(*out);
      return true;
    case Kind::Sequence: {
      const int count = static_cast<int>(files.size());
      // Wraps round: with 10 files, index 23 shows file 3. The sequence must not be empty, as this
      // divides by its length.
      const int i = index % count;
      if (index >= count && !toldLoop) {
        toldLoop = true;
        AddNote("the input has " + std::to_string(count) + " frame" + (count == 1 ? "" : "s") +
                "; from frame " + std::to_string(count) + " on it is shown again from its first");
      }
      // Asking for the same file again reuses the decoded picture. The cached copy is already
      // premultiplied, so doing that outside this block would darken it twice.
      if (i != cachedIndex) {
        if (!ReadPng(files[static_cast<size_t>(i)], &cached, error)) return false;
        if (!premultiplied) PremultiplyAlpha(cached);
        cachedIndex = i;
      }
      *out = cached;
      // Gets the wrapped index, so the note names the frame's place in the sequence.
      NoteSize(*out, i);
      NoteOpaque(*out);
      return true;
    }
  }
  return false;
}

void InputSource::AddNote(const std::string& line) { note += (note.empty() ? "" : "\n") + line; }

void InputSource::NoteSize(const Image& picture, int index) {
  auto size = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
  // Zero means no picture has been seen yet; the first one becomes the measure for the rest.
  if (firstWidth == 0) {
    firstWidth = picture.width;
    firstHeight = picture.height;
  }
  if (!toldSize && (picture.width != firstWidth || picture.height != firstHeight)) {
    toldSize = true;
    AddNote("input frame " + std::to_string(index) + " is " + size(picture.width, picture.height) +
            ", the first is " + size(firstWidth, firstHeight) +
            ": every frame is stretched to fill the output");
  }
  // The plugin fills the whole output with whatever it is given; a shape
  // more than 1 % off shows as a stretched performer.
  const double given = static_cast<double>(picture.width) / picture.height;
  const double shown = static_cast<double>(width) / height;
  // 1920x1080 shown at 1280x720 has the same shape and passes, while 1440x1080 gives 1.333 / 1.778
  // = 0.75, a quarter off, and is noted once.
  if (!toldShape && std::abs(given / shown - 1.0) > 0.01) {
    toldShape = true;
    AddNote("the input is " + size(picture.width, picture.height) + ", another shape than --size " +
            size(width, height) + ": it is stretched to fill the output");
  }
}

// Judges by the first picture it is given and doesn't look again, so the scan costs one frame and
// a later opaque picture adds no note.
void InputSource::NoteOpaque(const Image& picture) {
  if (lookedOpaque) return;
  lookedOpaque = true;
  // Starts at 3 and steps by 4 to visit just the alpha bytes; one value below 255 is enough to
  // stop.
  for (size_t i = 3; i < picture.pixels.size(); i += 4)
    if (picture.pixels[i] < 255) return;
  if (!opaqueNote.empty()) AddNote(opaqueNote);
}

std::string InputSource::TakeNote() {
  std::string taken;
  // The swap leaves the stored note empty, so a line is handed out once; the told flags stay set
  // and keep it from being added again.
  taken.swap(note);
  return taken;
}

}  // namespace fxhost
