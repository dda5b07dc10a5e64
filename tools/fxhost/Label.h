// Text drawn into pictures on the CPU: the labels of contact sheets. The font
// (DejaVu Sans Condensed Bold) is built into the program, so every platform
// draws the same pixels.
#pragma once
#include <cstdint>
#include <string>

#include "tools/hostlib/Image.h"

namespace fxhost {

struct LabelStyle {
  std::uint8_t background[3] = {26, 26, 26};
  std::uint8_t ink[3] = {235, 235, 235};
};

// Fills the band [x, x + width) x [y, y + height) of `image` (top row first,
// straight alpha) opaquely with the style's background and draws `text`
// (ASCII; other bytes are skipped) centred in it, as large as fits: the glyphs
// are at most about 70 % of the band's height and shrink down to 7 px to fit
// the width; text still too wide is cut and ends in "..". Nothing outside the
// band is touched.
void DrawLabel(Image& image, int x, int y, int width, int height, const std::string& text,
               const LabelStyle& style);

// The band height that keeps labels legible under a cell of this height.
int LabelBandHeight(int cellHeight);

}  // namespace fxhost
