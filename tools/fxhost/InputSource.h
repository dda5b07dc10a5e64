// Where `fxhost render` takes its frames from: the built-in test performer,
// one PNG, a numbered PNG sequence, or a video decoded by ffmpeg.
#pragma once
#include <string>
#include <vector>

#include "tools/hostlib/Image.h"

namespace fxhost {

class InputSource {
 public:
  ~InputSource();
  // `source` is "builtin", "builtin-unkeyed" (the performer over an opaque
  // backdrop, as unkeyed video), a PNG file, a folder of PNGs or a video file.
  // The built-in performer is drawn at width x height.
  bool Open(const std::string& source, bool premultiplied, int width, int height,
            std::string* error);
  // Frame `index` at host time t: premultiplied RGBA, top row first.
  bool Frame(int index, double t, Image* out, std::string* error);
  // What the last Frame did that a user would not guess, once each: a
  // sequence shown again from its first frame, a frame of another size than
  // the first, a picture stretched to another shape. "" when nothing new.
  std::string TakeNote();

 private:
  void AddNote(const std::string& line);
  void NoteSize(const Image& picture, int index);

  enum class Kind { Builtin, BuiltinUnkeyed, Still, Sequence } kind = Kind::Builtin;
  bool premultiplied = false;
  int width = 0, height = 0;
  Image still;
  std::vector<std::string> files;
  int cachedIndex = -1;
  int firstWidth = 0, firstHeight = 0;  // of the first picture read
  bool toldLoop = false, toldSize = false, toldShape = false;
  std::string note;
  Image cached;
  std::string tempFolder;  // decoded video frames, removed at the end
};

}  // namespace fxhost
