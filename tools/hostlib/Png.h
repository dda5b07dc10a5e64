// PNG files <-> Image, with libpng.
//
// Images are top row first (see Image.h), the same order as the file, so no
// flipping happens here. PNG files hold STRAIGHT (non-premultiplied) alpha:
// ReadPng returns straight alpha and WritePng expects it. Use
// PremultiplyAlpha / UnpremultiplyAlpha to move between the two.
//
// Colour values are copied as stored: no gamma, sRGB or ICC conversion is
// applied (a gAMA chunk is ignored), which is what a video host does with
// 8-bit frames.
//
// Every function that can fail returns false and, if `error` is non-null,
// puts there one line of text (no newline) naming the file and the reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/hostlib/Image.h"

namespace fxhost {

// False when fxhostlib was built without libpng: every function below then
// fails with a message saying so.
bool PngSupported();

// Reads any PNG — palette (with or without tRNS), grey 1/2/4/8/16-bit,
// grey+alpha, RGB, RGBA, 8- or 16-bit, interlaced or not — into RGBA8 with
// straight alpha. 16-bit samples are scaled to 8 bits with rounding. Images
// with no alpha get alpha 255; a tRNS colour key becomes alpha 0.
// On failure *out is left empty.
bool ReadPng(const std::string& path, Image* out, std::string* error);

// The same, from a PNG file already in memory. `name` is only used in error
// messages.
bool DecodePng(const std::uint8_t* data, std::size_t size, Image* out, std::string* error,
               const std::string& name = "<memory>");

// Writes an 8-bit RGBA PNG (straight alpha expected). Fails on an empty image,
// a pixel buffer of the wrong size, or an I/O error.
bool WritePng(const std::string& path, const Image& image, std::string* error);

// The same, to memory.
bool EncodePng(const Image& image, std::vector<std::uint8_t>* out, std::string* error);

// A numbered PNG sequence: the regular files named *.png (any letter case) in
// `folder`, sorted by name with runs of digits compared by value, so 00000.png
// < 00001.png < … and also 2.png < 10.png. Other files are ignored.
// Fails if the folder is missing or holds no PNG.
bool ListPngSequence(const std::string& folder, std::vector<std::string>* paths,
                     std::string* error);

// Reads the sequence's frames in order (at most maxFrames when it is > 0).
// All frames must have the same size. On failure *frames is left empty.
bool ReadPngSequence(const std::string& folder, std::vector<Image>* frames, std::string* error,
                     std::size_t maxFrames = 0);

// Straight -> premultiplied, rounding to nearest: c' = round(c * a / 255).
void PremultiplyAlpha(Image& image);
// Premultiplied -> straight: c = min(255, round(c' * 255 / a)); a = 0 gives
// colour 0. UnpremultiplyAlpha(PremultiplyAlpha(x)) loses precision where alpha
// is small; PremultiplyAlpha(UnpremultiplyAlpha(p)) == p for every valid
// premultiplied p (colour <= alpha).
void UnpremultiplyAlpha(Image& image);

// The same on single values, for tests and per-pixel code.
inline std::uint8_t PremultiplyChannel(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127u) / 255u);
}
inline std::uint8_t UnpremultiplyChannel(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  const unsigned v = (static_cast<unsigned>(c) * 255u + a / 2u) / a;
  return static_cast<std::uint8_t>(v > 255u ? 255u : v);
}

}  // namespace fxhost
