// Where `fxhost render` takes its frames from: the built-in test performer,
// one PNG, a numbered PNG sequence, or a video decoded by ffmpeg.
#pragma once
#include <string>
#include <vector>

#include "tools/hostlib/Image.h"

namespace fxhost {

// An option parameter as a run will set it: the name it is shown by, its
// labels and the label chosen.
struct OptionSetting {
  std::string shown;
  std::vector<std::string> labels;
  std::string chosen;
};

// What to say of an input with no transparent pixel, for InputSource's
// opaque note: the whole frame will be coated, and how to key it (upstream,
// or with the plugin's Scope and Mask Source when it has them). "" when
// those settings already key by other means or ask for the whole frame.
std::string OpaqueInputNote(const std::vector<OptionSetting>& options);

class InputSource {
 public:
  ~InputSource();
  // `source` is "builtin", "builtin-unkeyed" (the performer over an opaque
  // backdrop, as unkeyed video), a PNG file, a folder of PNGs or a video file.
  // The built-in performer is drawn at width x height. A video is decoded
  // into a hidden folder beside `scratchBeside` (a file or folder the run
  // writes), removed again when the source is.
  bool Open(const std::string& source, bool premultiplied, int width, int height,
            std::string* error, const std::string& scratchBeside = "");
  // Said once, with the first frame read, when that frame has no
  // transparent pixel (the plugin then takes the whole frame as the
  // performer); "" says nothing.
  void SetOpaqueNote(const std::string& line) { opaqueNote = line; }
  // The decoded video's folder, or "" (for a cleanup that cannot wait for
  // the destructor).
  const std::string& ScratchFolder() const { return tempFolder; }
  // Frame `index` at host time t: premultiplied RGBA, top row first.
  bool Frame(int index, double t, Image* out, std::string* error);
  // What the last Frame did that a user would not guess, once each: a
  // sequence shown again from its first frame, a frame of another size than
  // the first, a picture stretched to another shape, files of a folder that
  // are no PNGs, an input with no transparent pixel. "" when nothing new.
  std::string TakeNote();

 private:
  void AddNote(const std::string& line);
  void NoteSize(const Image& picture, int index);
  void NoteOpaque(const Image& picture);

  enum class Kind { Builtin, BuiltinUnkeyed, Still, Sequence } kind = Kind::Builtin;
  bool premultiplied = false;
  int width = 0, height = 0;
  Image still;
  std::vector<std::string> files;
  int cachedIndex = -1;
  int firstWidth = 0, firstHeight = 0;  // of the first picture read
  bool toldLoop = false, toldSize = false, toldShape = false, lookedOpaque = false;
  std::string opaqueNote;
  std::string note;
  Image cached;
  std::string tempFolder;  // decoded video frames, removed at the end
};

}  // namespace fxhost
