/*
 * Draws one line of text into an RGBA image with stb_truetype and a built-in font. DrawLabel fills
 * the clipped band, keeps the printable ASCII, lowers the type size until TextWidth fits, cuts
 * what is still too wide and blends the glyphs in. TextWidth and the drawing loop must move the
 * pen by the same rounded steps, or the fit and the centring would drift from what is drawn.
 */
#include "tools/fxhost/Label.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fxfont.h"

// The rasteriser's functions stay private to this file: another library in the
// same program may carry its own copy.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_truetype.h"

namespace fxhost {

namespace {

// Sets the font up once, on first use. A null result makes DrawLabel stop after filling the band.
const stbtt_fontinfo* Font() {
  static stbtt_fontinfo info;
  static const bool ready = [] {
    const unsigned char* data = fxfont::DejaVuSansCondensed_Bold;
    return stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0)) != 0;
  }();
  return ready ? &info : nullptr;
}

// Advance of `text` in pixels at `scale`, glyph positions rounded to whole
// pixels as they are drawn.
int TextWidth(const stbtt_fontinfo& font, const std::string& text, float scale) {
  int pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font, static_cast<unsigned char>(text[i]), &advance, &bearing);
    // Each advance is rounded by itself, not the sum, because glyphs are placed on whole pixels.
    pen += static_cast<int>(std::lround(advance * scale));
    if (i + 1 < text.size())
      pen += static_cast<int>(std::lround(
          stbtt_GetCodepointKernAdvance(&font, static_cast<unsigned char>(text[i]),
                                        static_cast<unsigned char>(text[i + 1])) *
          scale));
  }
  return pen;
}

}  // namespace

// 13 percent of the cell, rounded, but at least 14: a cell of 360 gives 47, and a cell of 100
// would give 13, so it gets 14.
int LabelBandHeight(int cellHeight) { return std::max(14, (cellHeight * 13 + 50) / 100); }

void DrawLabel(Image& image, int x, int y, int width, int height, const std::string& label,
               const LabelStyle& style) {
  // Just the clipped corners limit what is painted. The layout below uses the unclipped x, y and
  // size, so a label partly off the image keeps its place.
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(image.width, x + width), y1 = std::min(image.height, y + height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int row = y0; row < y1; ++row)
    for (int col = x0; col < x1; ++col) {
      std::uint8_t* p = image.At(col, row);
      p[0] = style.background[0];
      p[1] = style.background[1];
      p[2] = style.background[2];
      p[3] = 255;
    }
  const stbtt_fontinfo* font = Font();
  if (!font) return;

  std::string text;
  for (char c : label)
    if (c >= 32 && c < 127) text += c;
  const int margin = std::max(2, height / 6);
  const int room = width - 2 * margin;
  // Pixel height of the font's ascent-to-descent span.
  float pixels = std::floor(height * 0.7f);
  // A band 47 high starts at 32 and goes down a pixel at a time, stopping at 7 even if the text is
  // still too wide.
  while (pixels > 7.0f && TextWidth(*font, text, stbtt_ScaleForPixelHeight(font, pixels)) > room)
    pixels -= 1.0f;
  const float scale = stbtt_ScaleForPixelHeight(font, pixels);
  // The dots are measured along with the text, so the result fits with them. If the dots alone are
  // too wide, the text empties and the pixel test below clips them.
  if (TextWidth(*font, text, scale) > room) {
    while (!text.empty() && TextWidth(*font, text + "..", scale) > room) text.pop_back();
    text += "..";
  }
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(font, &ascent, &descent, &gap);
  const int textWidth = TextWidth(*font, text, scale);
  // The font's descent is negative, so ascent - descent is the full line height. That span is
  // centred in the band, and the baseline lies one ascent below its top.
  const int baseline =
      y + (height - static_cast<int>(std::lround((ascent - descent) * scale))) / 2 +
      static_cast<int>(std::lround(ascent * scale));
  int pen = x + (width - textWidth) / 2;
  std::vector<unsigned char> glyph;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    // The box is relative to the pen and the baseline, so gy0 is negative for the part above the
    // baseline.
    stbtt_GetCodepointBitmapBox(font, c, scale, scale, &gx0, &gy0, &gx1, &gy1);
    const int gw = gx1 - gx0, gh = gy1 - gy0;
    // A space has an empty box: nothing is drawn, but the pen still advances below.
    if (gw > 0 && gh > 0) {
      glyph.assign(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0);
      stbtt_MakeCodepointBitmap(font, glyph.data(), gw, gh, gw, scale, scale, c);
      for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx) {
          const int px = pen + gx0 + gx, py = baseline + gy0 + gy;
          if (px < x0 || px >= x1 || py < y0 || py >= y1) continue;
          // Coverage mixes ink and background, with 127 added for rounding: ink 235 over
          // background 26 at coverage 128 gives 131.
          const unsigned cover = glyph[static_cast<size_t>(gy * gw + gx)];
          std::uint8_t* p = image.At(px, py);
          for (int k = 0; k < 3; ++k)
            p[k] = static_cast<std::uint8_t>(
                (style.ink[k] * cover + style.background[k] * (255u - cover) + 127u) / 255u);
        }
    }
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(font, c, &advance, &bearing);
    pen += static_cast<int>(std::lround(advance * scale));
    if (i + 1 < text.size())
      pen += static_cast<int>(std::lround(
          stbtt_GetCodepointKernAdvance(font, c, static_cast<unsigned char>(text[i + 1])) * scale));
  }
}

}  // namespace fxhost
