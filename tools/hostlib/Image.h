// An RGBA8 image in CPU memory, as the host tool passes frames around.
//
// Row order: TOP ROW FIRST. Row 0 is the top of the picture, the same order
// as a PNG file, so PNG reading and writing never flips. OpenGL textures are
// bottom row first (glTexImage2D's first row is the bottom, y = 0): flip with
// FlipRows() / FlippedRows() right before uploading and right after
// glReadPixels.
//
// Pixels are 4 bytes, R G B A, rows packed with no padding (stride = 4 *
// width; use glPixelStorei(GL_UNPACK_ALIGNMENT/GL_PACK_ALIGNMENT, 1) or 4 —
// both work since a row is a multiple of 4 bytes). Whether the colour is
// straight or premultiplied by alpha is not recorded here: each function that
// makes or takes an Image says which (PNG files hold straight alpha; the test
// performer and the GL side use premultiplied).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fxhost {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, top row first

  Image() = default;
  // A width x height image, every byte zero (transparent black).
  Image(int w, int h)
      : width(w > 0 && h > 0 ? w : 0),
        height(w > 0 && h > 0 ? h : 0),
        pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u, 0) {}

  bool Empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
  std::size_t RowBytes() const { return static_cast<std::size_t>(width) * 4u; }
  std::size_t ByteSize() const { return RowBytes() * static_cast<std::size_t>(height); }

  // Row y, counted from the top.
  std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * RowBytes(); }
  const std::uint8_t* Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * RowBytes();
  }
  // The 4 bytes of pixel (x, y), y counted from the top. No bounds check.
  std::uint8_t* At(int x, int y) { return Row(y) + static_cast<std::size_t>(x) * 4u; }
  const std::uint8_t* At(int x, int y) const { return Row(y) + static_cast<std::size_t>(x) * 4u; }

  bool operator==(const Image& o) const {
    return width == o.width && height == o.height && pixels == o.pixels;
  }
  bool operator!=(const Image& o) const { return !(*this == o); }
};

// Reverses the row order in place: top-row-first <-> bottom-row-first.
inline void FlipRows(Image& image) {
  if (image.Empty()) return;
  const std::size_t rowBytes = image.RowBytes();
  for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(image.Row(top), image.Row(top) + rowBytes, image.Row(bottom));
  }
}

// A copy with the row order reversed (e.g. to upload to, or after reading
// back from, a GL texture).
inline Image FlippedRows(const Image& image) {
  Image out = image;
  FlipRows(out);
  return out;
}

}  // namespace fxhost
