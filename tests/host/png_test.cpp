// Image, PNG reading and writing, premultiplication, PNG sequences.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/hostlib/Image.h"
#include "tools/hostlib/Png.h"

namespace fxhost {
namespace {

namespace fs = std::filesystem;

// Gives the caller an empty folder by deleting whatever an earlier run left there. Call it once
// per name and keep the result: a second call with the same name wipes the files written since.
// Failure to delete is ignored through ec, while failure to create throws.
std::string OutDir(const std::string& sub) {
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / "png_test" / sub;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir.string();
}

// Builds the path of a footage frame from its zero-padded number, so 7 gives "00007.png". It does
// not check that the file exists.
std::string FootageFrame(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d.png", index);
  return (fs::path(QIV_FOOTAGE_DIR) / name).string();
}

// Reads the whole file unchanged. A file that cannot be opened gives an empty vector, so callers
// check the size before relying on it.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, because tests reuse one path for shorter and shorter contents and old bytes
// must not remain at the end. A size of 0 leaves an empty file.
void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A deterministic RGBA test picture with every kind of alpha.
Image Pattern(int w, int h) {
  Image image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = image.At(x, y);
      // The sums may exceed 255 and wrap in the casts, which is harmless as the values only need
      // to vary and repeat. Pixel (0, 0) is 0, 3, 0 with alpha 0, so a round trip that dropped
      // colour under clear alpha would be noticed.
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 5 + 3);
      p[2] = static_cast<std::uint8_t>((x ^ y) * 3);
      p[3] = static_cast<std::uint8_t>((x * 13 + y * 29) & 255);
    }
  }
  return image;
}

// An empty string passes too, so a test that needs a message must also check that there is one.
bool OneLine(const std::string& s) { return s.find('\n') == std::string::npos; }

// --- a raw libpng writer, to make every kind of PNG file ---------------------
struct RawPng {
  int width = 0, height = 0;
  // The defaults describe 8-bit RGBA, the layout of Image, so its rows can be copied in as they
  // are.
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  int bitDepth = 8;
  bool interlace = false;
  std::vector<png_color> palette;
  // Alpha for the first palette entries; entries past its end are opaque. When it is filled,
  // trnsColour is not looked at.
  std::vector<png_byte> trnsAlpha;  // palette images
  bool trnsColour = false;          // grey / RGB colour key
  png_color_16 trnsKey{};
  // Each row must hold as many bytes as width, colour type and bit depth call for, since libpng
  // reads that many without knowing the vector's size. Eight 1-bit grey pixels take one byte; two
  // 16-bit RGBA pixels take sixteen.
  std::vector<std::vector<png_byte>> rows;  // packed as the file stores them
};

// Does the libpng calls that can fail. libpng reports an error by jumping back to the setjmp here,
// which returns false. The vector of row pointers belongs to the caller's frame, so the jump skips
// no destructor, and the caller can still release everything.
bool WriteRawPhase(png_structp png, png_infop info, std::FILE* f, RawPng* raw, png_bytepp rows) {
  // This has to precede the other libpng calls, as an error needs a place to jump to. It yields 0
  // when first passed and non-zero after a jump.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  // The header comes first because libpng checks the palette and transparency settings against its
  // colour type. All of them must be set before png_write_info writes them out.
  png_set_IHDR(png, info, static_cast<png_uint_32>(raw->width),
               static_cast<png_uint_32>(raw->height), raw->bitDepth, raw->colorType,
               raw->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!raw->palette.empty()) {
    png_set_PLTE(png, info, raw->palette.data(), static_cast<int>(raw->palette.size()));
  }
  if (!raw->trnsAlpha.empty()) {
    png_set_tRNS(png, info, raw->trnsAlpha.data(), static_cast<int>(raw->trnsAlpha.size()),
                 nullptr);
  } else if (raw->trnsColour) {
    png_set_tRNS(png, info, nullptr, 0, &raw->trnsKey);
  }
  png_write_info(png, info);
  // Rows are passed whole even for Adam7, as png_write_image makes the interlace passes itself.
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// Returns false if the file cannot be opened or libpng reports an error. After a successful open,
// both the libpng structs and the file are released on either outcome.
bool WriteRaw(const std::string& path, RawPng& raw) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rowPointers;
  // These point into raw.rows, so the rows must not be resized until the image is written.
  for (auto& row : raw.rows) rowPointers.push_back(row.data());
  const bool ok = WriteRawPhase(png, info, f, &raw, rowPointers.data());
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return ok;
}

// PNG stores 16-bit samples high byte first, so 300 is appended as 1, 44.
void Put16(std::vector<png_byte>& row, unsigned v) {
  row.push_back(static_cast<png_byte>(v >> 8));
  row.push_back(static_cast<png_byte>(v & 255));
}

// The expected 8-bit value, rounded to nearest and not cut to the high byte: 129 is 0.502 and
// gives 1, while its high byte is 0.
std::uint8_t Scale16(unsigned v) { return static_cast<std::uint8_t>(std::lround(v * 255.0 / 65535.0)); }

// Checks all four channels without stopping, so a failure shows whether one channel or the whole
// pixel is wrong.
void ExpectPixel(const Image& image, int x, int y, int r, int g, int b, int a) {
  const std::uint8_t* p = image.At(x, y);
  EXPECT_EQ(p[0], r) << "R at " << x << "," << y;
  EXPECT_EQ(p[1], g) << "G at " << x << "," << y;
  EXPECT_EQ(p[2], b) << "B at " << x << "," << y;
  EXPECT_EQ(p[3], a) << "A at " << x << "," << y;
}

// Skipping in SetUp keeps the body from running. BadPngTest inherits this; the Image and
// premultiplication tests use plain TEST and run without PNG support.
class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PngSupported()) GTEST_SKIP() << "fxhostlib built without libpng";
  }
};

// --- Image ---------------------------------------------------------------------
TEST(ImageTest, LayoutAndFlip) {
  Image image = Pattern(5, 4);
  // Rows are packed with no padding: 5 pixels of 4 bytes make 20, and 4 rows make 80. Pixel (2, 1)
  // therefore starts at byte 28.
  EXPECT_EQ(image.RowBytes(), 20u);
  EXPECT_EQ(image.pixels.size(), 80u);
  EXPECT_EQ(image.At(2, 1), image.pixels.data() + 1 * 20 + 2 * 4);
  // FlippedRows returns a copy and leaves its argument alone, which the comparison with image
  // below depends on. FlipRows works in place, and flipping again must restore the original.
  const Image flipped = FlippedRows(image);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(flipped.At(x, y)[c], image.At(x, 3 - y)[c]);
    }
  }
  Image twice = flipped;
  FlipRows(twice);
  EXPECT_EQ(twice, image);
  // With an odd height the middle row has no partner and must stay as it is; its 3 pixels are 12
  // bytes.
  Image odd = Pattern(3, 3);
  const Image oddFlipped = FlippedRows(odd);
  EXPECT_EQ(std::vector<std::uint8_t>(oddFlipped.Row(1), oddFlipped.Row(1) + 12),
            std::vector<std::uint8_t>(odd.Row(1), odd.Row(1) + 12));
  // Flipping an image without rows must be harmless, and one zero dimension is enough to make an
  // image empty.
  Image empty;
  FlipRows(empty);
  EXPECT_TRUE(empty.Empty());
  EXPECT_TRUE(Image(0, 7).Empty());
  EXPECT_EQ(Image(0, 7).pixels.size(), 0u);
}

// --- round trips -------------------------------------------------------------------
TEST_F(PngTest, FileRoundTripIsExact) {
  const std::string path = OutDir("roundtrip") + "/pattern.png";
  // Width and height differ, so exchanged dimensions cannot go unnoticed.
  const Image image = Pattern(37, 23);
  std::string error;
  ASSERT_TRUE(WritePng(path, image, &error)) << error;
  Image back;
  ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
  EXPECT_EQ(back.width, 37);
  EXPECT_EQ(back.height, 23);
  EXPECT_EQ(back, image);
}

TEST_F(PngTest, MemoryRoundTripIsExact) {
  const Image image = Pattern(64, 1);
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodePng(image, &bytes, &error)) << error;
  // A PNG signature alone is 8 bytes, so a real encoding must be longer.
  ASSERT_GT(bytes.size(), 8u);
  Image back;
  ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back, image);
}

// The round trips above would still pass if writer and reader both turned the picture upside down.
// Here libpng itself decodes the bytes, which pins down the row order in the file.
TEST_F(PngTest, FirstRowOfFileIsRowZero) {
  Image image(2, 3);
  image.At(0, 0)[0] = 255;  // top-left red
  image.At(0, 0)[3] = 255;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(EncodePng(image, &bytes, nullptr));
  // Decode with libpng directly: the file's first row must hold the red pixel.
  png_image raw;
  // libpng's simplified API requires a zeroed struct with the version set before the read begins.
  std::memset(&raw, 0, sizeof raw);
  raw.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&raw, bytes.data(), bytes.size()));
  // The begin call fills in the file's own format. It is replaced before PNG_IMAGE_SIZE, which
  // works out the buffer size from the format.
  raw.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> buffer(PNG_IMAGE_SIZE(raw));
  // A row stride of 0 means tightly packed rows from the top, so buffer[0] to buffer[3] are the
  // top-left pixel.
  ASSERT_TRUE(png_image_finish_read(&raw, nullptr, buffer.data(), 0, nullptr));
  EXPECT_EQ(buffer[0], 255);
  EXPECT_EQ(buffer[3], 255);
}

// --- every PNG flavour decodes to RGBA8 straight alpha -----------------------------
TEST_F(PngTest, ReadsGrey8AndGrey16) {
  const std::string dir = OutDir("grey");
  RawPng g8;
  g8.width = 256;
  g8.height = 1;
  g8.colorType = PNG_COLOR_TYPE_GRAY;
  g8.rows.resize(1);
  // One pixel for each of the 256 levels; each must come back unchanged in R, G and B with alpha
  // 255.
  for (int x = 0; x < 256; ++x) g8.rows[0].push_back(static_cast<png_byte>(x));
  ASSERT_TRUE(WriteRaw(dir + "/g8.png", g8));
  Image image;
  std::string error;
  ASSERT_TRUE(ReadPng(dir + "/g8.png", &image, &error)) << error;
  ASSERT_EQ(image.width, 256);
  for (int x = 0; x < 256; ++x) ExpectPixel(image, x, 0, x, x, x, 255);

  RawPng g16 = g8;
  g16.bitDepth = 16;
  // The values sit on both sides of rounding steps: 128 is 0.498 and gives 0 while 129 gives 1,
  // and 32767 gives 127 while 32768 gives 128.
  const unsigned values[] = {0, 1, 127, 128, 129, 257, 32767, 32768, 0x8080, 65534, 65535};
  g16.width = static_cast<int>(std::size(values));
  // Drops the 8-bit row copied from g8; Put16 only appends, so the old samples would otherwise
  // come first.
  g16.rows.assign(1, {});
  for (unsigned v : values) Put16(g16.rows[0], v);
  ASSERT_TRUE(WriteRaw(dir + "/g16.png", g16));
  ASSERT_TRUE(ReadPng(dir + "/g16.png", &image, &error)) << error;
  for (int x = 0; x < g16.width; ++x) {
    const int e = Scale16(values[x]);
    ExpectPixel(image, x, 0, e, e, e, 255);
  }
}

TEST_F(PngTest, ReadsLowBitDepthGrey) {
  const std::string dir = OutDir("lowbit");
  RawPng g1;
  g1.width = 8;
  g1.height = 1;
  g1.colorType = PNG_COLOR_TYPE_GRAY;
  g1.bitDepth = 1;
  // The leftmost pixel is the highest bit.
  g1.rows = {{0xA5}};  // 1010 0101
  ASSERT_TRUE(WriteRaw(dir + "/g1.png", g1));
  Image image;
  std::string error;
  ASSERT_TRUE(ReadPng(dir + "/g1.png", &image, &error)) << error;
  const int bits[] = {1, 0, 1, 0, 0, 1, 0, 1};
  for (int x = 0; x < 8; ++x) ExpectPixel(image, x, 0, bits[x] * 255, bits[x] * 255, bits[x] * 255, 255);

  RawPng g4 = g1;
  g4.bitDepth = 4;
  g4.width = 4;
  // Two pixels to a byte, high nibble first, so 0x7A holds 7 and then 10.
  g4.rows = {{0x0F, 0x7A}};
  ASSERT_TRUE(WriteRaw(dir + "/g4.png", g4));
  ASSERT_TRUE(ReadPng(dir + "/g4.png", &image, &error)) << error;
  const int nibbles[] = {0, 15, 7, 10};
  for (int x = 0; x < 4; ++x) {
    // Multiplying by 17 stretches 0..15 over the full 0..255, since 15 * 17 is 255. Thus 7 becomes
    // 119 and 10 becomes 170.
    const int v = nibbles[x] * 17;
    ExpectPixel(image, x, 0, v, v, v, 255);
  }
}

TEST_F(PngTest, ReadsGreyAlphaRgbAndRgba16) {
  const std::string dir = OutDir("colour");
  Image image;
  std::string error;

  RawPng ga;
  ga.width = 3;
  ga.height = 1;
  ga.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
  // Pairs of grey and alpha for three pixels.
  ga.rows = {{10, 0, 128, 77, 255, 255}};
  ASSERT_TRUE(WriteRaw(dir + "/ga.png", ga));
  ASSERT_TRUE(ReadPng(dir + "/ga.png", &image, &error)) << error;
  ExpectPixel(image, 0, 0, 10, 10, 10, 0);  // straight alpha: colour kept under alpha 0
  ExpectPixel(image, 1, 0, 128, 128, 128, 77);
  ExpectPixel(image, 2, 0, 255, 255, 255, 255);

  RawPng rgb;
  rgb.width = 2;
  rgb.height = 2;
  rgb.colorType = PNG_COLOR_TYPE_RGB;
  rgb.rows = {{1, 2, 3, 4, 5, 6}, {200, 100, 50, 0, 0, 0}};
  ASSERT_TRUE(WriteRaw(dir + "/rgb.png", rgb));
  ASSERT_TRUE(ReadPng(dir + "/rgb.png", &image, &error)) << error;
  ExpectPixel(image, 0, 0, 1, 2, 3, 255);
  ExpectPixel(image, 1, 0, 4, 5, 6, 255);
  ExpectPixel(image, 0, 1, 200, 100, 50, 255);
  ExpectPixel(image, 1, 1, 0, 0, 0, 255);

  RawPng rgba16;
  rgba16.width = 2;
  rgba16.height = 1;
  rgba16.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba16.bitDepth = 16;
  rgba16.rows.assign(1, {});
  // 65535 is 257 * 255, so 257 * 12 becomes exactly 12, while 32768 and 300 need rounding, to 128
  // and 1. The second pixel has alpha 0 and must keep its colour.
  const unsigned v[8] = {65535, 0, 0x8080, 32768, 257 * 12, 300, 65535, 0};
  for (unsigned x : v) Put16(rgba16.rows[0], x);
  ASSERT_TRUE(WriteRaw(dir + "/rgba16.png", rgba16));
  ASSERT_TRUE(ReadPng(dir + "/rgba16.png", &image, &error)) << error;
  ExpectPixel(image, 0, 0, 255, 0, Scale16(0x8080), Scale16(32768));
  ExpectPixel(image, 1, 0, 12, Scale16(300), 255, 0);

  RawPng rgb16;
  rgb16.width = 1;
  rgb16.height = 1;
  rgb16.colorType = PNG_COLOR_TYPE_RGB;
  rgb16.bitDepth = 16;
  rgb16.rows.assign(1, {});
  for (unsigned x : {65535u, 257u * 100u, 0u}) Put16(rgb16.rows[0], x);
  ASSERT_TRUE(WriteRaw(dir + "/rgb16.png", rgb16));
  ASSERT_TRUE(ReadPng(dir + "/rgb16.png", &image, &error)) << error;
  ExpectPixel(image, 0, 0, 255, 100, 0, 255);
}

TEST_F(PngTest, ReadsPaletteWithAndWithoutTransparency) {
  const std::string dir = OutDir("palette");
  RawPng pal;
  pal.width = 4;
  pal.height = 1;
  pal.colorType = PNG_COLOR_TYPE_PALETTE;
  pal.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
  // Indices run opposite to pixel positions, so a reader that confused the two would fail.
  pal.rows = {{3, 2, 1, 0}};
  ASSERT_TRUE(WriteRaw(dir + "/plain.png", pal));
  Image image;
  std::string error;
  ASSERT_TRUE(ReadPng(dir + "/plain.png", &image, &error)) << error;
  ExpectPixel(image, 0, 0, 9, 8, 7, 255);
  ExpectPixel(image, 1, 0, 0, 0, 255, 255);
  ExpectPixel(image, 3, 0, 255, 0, 0, 255);

  pal.trnsAlpha = {0, 128};  // entries 2 and 3 stay opaque
  ASSERT_TRUE(WriteRaw(dir + "/trns.png", pal));
  ASSERT_TRUE(ReadPng(dir + "/trns.png", &image, &error)) << error;
  // Pixel 3 uses entry 0 and gets alpha 0; pixel 2 uses entry 1 and gets 128. Colours stay as the
  // palette has them, even under alpha 0.
  ExpectPixel(image, 0, 0, 9, 8, 7, 255);
  ExpectPixel(image, 1, 0, 0, 0, 255, 255);
  ExpectPixel(image, 2, 0, 0, 255, 0, 128);
  ExpectPixel(image, 3, 0, 255, 0, 0, 0);

  RawPng pal2;  // 2-bit palette
  pal2.width = 4;
  pal2.height = 1;
  pal2.colorType = PNG_COLOR_TYPE_PALETTE;
  pal2.bitDepth = 2;
  // Two bits could address four entries, but the palette has three, and the row below uses indices
  // 0, 2, 1 and 0.
  pal2.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  pal2.rows = {{0x24}};  // 00 10 01 00
  ASSERT_TRUE(WriteRaw(dir + "/pal2.png", pal2));
  ASSERT_TRUE(ReadPng(dir + "/pal2.png", &image, &error)) << error;
  ExpectPixel(image, 0, 0, 10, 20, 30, 255);
  ExpectPixel(image, 1, 0, 70, 80, 90, 255);
  ExpectPixel(image, 2, 0, 40, 50, 60, 255);
  ExpectPixel(image, 3, 0, 10, 20, 30, 255);
}

TEST_F(PngTest, ColourKeyTransparencyBecomesAlpha) {
  const std::string dir = OutDir("colourkey");
  RawPng rgb;
  rgb.width = 2;
  rgb.height = 1;
  rgb.colorType = PNG_COLOR_TYPE_RGB;
  // The first pixel equals the key in all three channels and must turn clear; the second must stay
  // opaque.
  rgb.rows = {{0, 255, 0, 1, 2, 3}};
  rgb.trnsColour = true;
  rgb.trnsKey.red = 0;
  rgb.trnsKey.green = 255;
  rgb.trnsKey.blue = 0;
  ASSERT_TRUE(WriteRaw(dir + "/rgbkey.png", rgb));
  Image image;
  std::string error;
  ASSERT_TRUE(ReadPng(dir + "/rgbkey.png", &image, &error)) << error;
  // Only the alpha of the keyed pixel is checked, which leaves its colour open.
  EXPECT_EQ(image.At(0, 0)[3], 0);
  ExpectPixel(image, 1, 0, 1, 2, 3, 255);

  RawPng grey;
  grey.width = 2;
  grey.height = 1;
  grey.colorType = PNG_COLOR_TYPE_GRAY;
  grey.rows = {{50, 60}};
  grey.trnsColour = true;
  // Now the second pixel matches, so the result must follow the value and not the position.
  grey.trnsKey.gray = 60;
  ASSERT_TRUE(WriteRaw(dir + "/greykey.png", grey));
  ASSERT_TRUE(ReadPng(dir + "/greykey.png", &image, &error)) << error;
  ExpectPixel(image, 0, 0, 50, 50, 50, 255);
  EXPECT_EQ(image.At(1, 0)[3], 0);
}

TEST_F(PngTest, ReadsInterlacedLikeProgressive) {
  const std::string dir = OutDir("interlace");
  // Neither side is a multiple of 8, the Adam7 block size, so the passes also meet partial blocks
  // at the edges.
  const Image pattern = Pattern(19, 13);
  RawPng raw;
  raw.width = 19;
  raw.height = 13;
  raw.interlace = true;
  // Copies the full 76 bytes of each row. The writer interlaces them, and the reader must put them
  // back in order to match the pattern.
  for (int y = 0; y < 13; ++y) raw.rows.emplace_back(pattern.Row(y), pattern.Row(y) + 19 * 4);
  ASSERT_TRUE(WriteRaw(dir + "/adam7.png", raw));
  Image image;
  std::string error;
  ASSERT_TRUE(ReadPng(dir + "/adam7.png", &image, &error)) << error;
  EXPECT_EQ(image, pattern);
}

// --- real footage ----------------------------------------------------------------------
TEST_F(PngTest, FootageFrameIsKeyedRgba) {
  Image frame;
  std::string error;
  ASSERT_TRUE(ReadPng(FootageFrame(0), &frame, &error)) << error;
  EXPECT_EQ(frame.width, 854);
  EXPECT_EQ(frame.height, 480);
  // Pixels are counted and judged after the loop, so a bad frame gives a few totals and not a
  // failure for each of its 409,920 pixels.
  std::size_t opaque = 0, clear = 0, other = 0, colourUnderClear = 0;
  for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
    const std::uint8_t a = frame.pixels[i + 3];
    if (a == 255) {
      ++opaque;
    } else if (a == 0) {
      ++clear;
      if (frame.pixels[i] || frame.pixels[i + 1] || frame.pixels[i + 2]) ++colourUnderClear;
    } else {
      ++other;
    }
  }
  EXPECT_EQ(other, 0u) << "alpha must be 0 or 255 only";
  EXPECT_GT(opaque, 1000u);
  EXPECT_GT(clear, opaque);
  EXPECT_EQ(colourUnderClear, 0u);
  // So premultiplying changes nothing.
  Image premultiplied = frame;
  // Alpha 255 leaves colour as it is, and the pixels with alpha 0 are already black, as counted
  // above.
  PremultiplyAlpha(premultiplied);
  EXPECT_EQ(premultiplied, frame);
}

TEST_F(PngTest, FootageSequenceListsSixtyFramesInOrder) {
  std::vector<std::string> paths;
  std::string error;
  ASSERT_TRUE(ListPngSequence(QIV_FOOTAGE_DIR, &paths, &error)) << error;
  ASSERT_EQ(paths.size(), 60u);
  for (int i = 0; i < 60; ++i) {
    // Only file names are compared, so the listing may spell the folder differently.
    EXPECT_EQ(fs::path(paths[static_cast<std::size_t>(i)]).filename(),
              fs::path(FootageFrame(i)).filename());
  }
  std::vector<Image> frames;
  // The last argument limits how many frames are read: 3 of the 60.
  ASSERT_TRUE(ReadPngSequence(QIV_FOOTAGE_DIR, &frames, &error, 3)) << error;
  ASSERT_EQ(frames.size(), 3u);
  for (const Image& f : frames) {
    EXPECT_EQ(f.width, 854);
    EXPECT_EQ(f.height, 480);
  }
  // Frames 0 and 2 must differ; otherwise the match with frame 2 below would not show that the
  // order is right.
  EXPECT_NE(frames[0], frames[2]);
  Image direct;
  ASSERT_TRUE(ReadPng(FootageFrame(2), &direct, &error)) << error;
  EXPECT_EQ(frames[2], direct);
}

TEST_F(PngTest, SequenceSortsNumbersByValueAndSkipsOtherFiles) {
  const std::string dir = OutDir("sequence");
  // Written out of order. Sorting as text would give 1, 10, 100, 11, 2; the list below wants 1, 2,
  // 10, 11, 100.
  const int numbers[] = {10, 2, 1, 11, 100};
  for (int n : numbers) {
    Image image(1, 1);
    // The number goes into the red channel to identify the file after reading, so it must not
    // exceed 255.
    image.At(0, 0)[0] = static_cast<std::uint8_t>(n);
    image.At(0, 0)[3] = 255;
    ASSERT_TRUE(WritePng(dir + "/" + std::to_string(n) + ".png", image, nullptr));
  }
  WriteBytes(dir + "/notes.txt", reinterpret_cast<const std::uint8_t*>("hi"), 2);
  // The extension alone is not enough: a folder with a matching name has to be passed over as
  // well.
  fs::create_directories(dir + "/folder.png");
  std::vector<Image> frames;
  std::string error;
  ASSERT_TRUE(ReadPngSequence(dir, &frames, &error)) << error;
  ASSERT_EQ(frames.size(), 5u);
  const int expected[] = {1, 2, 10, 11, 100};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(frames[static_cast<std::size_t>(i)].At(0, 0)[0], expected[i]);

  std::vector<Image> two;
  ASSERT_TRUE(ReadPngSequence(dir, &two, &error, 2)) << error;
  EXPECT_EQ(two.size(), 2u);
}

TEST_F(PngTest, SequenceErrors) {
  // Starts with one image, so the check that the list is empty proves that failure clears it.
  std::vector<Image> frames(1, Image(1, 1));
  std::string error;
  EXPECT_FALSE(ReadPngSequence(OutDir("seqerr") + "/missing", &frames, &error));
  EXPECT_TRUE(frames.empty());
  EXPECT_NE(error.find("no such folder"), std::string::npos) << error;

  const std::string empty = OutDir("seqempty");
  // Cleared before each case so that the text of the last failure cannot satisfy the next check.
  error.clear();
  EXPECT_FALSE(ReadPngSequence(empty, &frames, &error));
  EXPECT_NE(error.find("no .png"), std::string::npos) << error;

  const std::string mixed = OutDir("seqmixed");
  ASSERT_TRUE(WritePng(mixed + "/0.png", Pattern(4, 4), nullptr));
  ASSERT_TRUE(WritePng(mixed + "/1.png", Pattern(5, 4), nullptr));
  error.clear();
  EXPECT_FALSE(ReadPngSequence(mixed, &frames, &error));
  EXPECT_TRUE(frames.empty());
  // The message must give the size of the frame that does not fit, 5x4 after a first frame of 4x4.
  EXPECT_NE(error.find("5x4"), std::string::npos) << error;
  EXPECT_TRUE(OneLine(error));

  const std::string broken = OutDir("seqbroken");
  // The first frame is good, so the reader gets as far as the second and must name that one.
  ASSERT_TRUE(WritePng(broken + "/0.png", Pattern(4, 4), nullptr));
  WriteBytes(broken + "/1.png", reinterpret_cast<const std::uint8_t*>("nope"), 4);
  error.clear();
  EXPECT_FALSE(ReadPngSequence(broken, &frames, &error));
  EXPECT_NE(error.find("1.png"), std::string::npos) << error;
  EXPECT_NE(error.find("not a PNG"), std::string::npos) << error;
}

// --- bad input fails cleanly -------------------------------------------------------------
class BadPngTest : public PngTest {
 protected:
  // Reads path, expecting failure: false, an emptied image, one line that
  // names the file and contains `reason`.
  void ExpectFailure(const std::string& path, const std::string& reason) {
    // Starts with a picture in it, so the emptiness check shows that a failed read clears the
    // output.
    Image image = Pattern(3, 3);
    std::string error;
    EXPECT_FALSE(ReadPng(path, &image, &error));
    EXPECT_TRUE(image.Empty());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(OneLine(error)) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    EXPECT_FALSE(ReadPng(path, &image, nullptr));  // a null error is allowed
  }
};

TEST_F(BadPngTest, MissingFile) {
  // OutDir has just emptied the folder, so the file cannot be there.
  ExpectFailure(OutDir("bad") + "/does-not-exist.png", "No such file");
}

TEST_F(BadPngTest, NotAPng) {
  const std::string path = OutDir("bad-text") + "/text.png";
  const char text[] = "this is a text file, not a picture\n";
  // One less than the array size, which leaves out the terminating NUL.
  WriteBytes(path, reinterpret_cast<const std::uint8_t*>(text), sizeof text - 1);
  ExpectFailure(path, "not a PNG");
  // A JPEG's first bytes.
  const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1};
  WriteBytes(path, jpeg, sizeof jpeg);
  ExpectFailure(path, "not a PNG");
}

TEST_F(BadPngTest, ZeroSizeFile) {
  const std::string path = OutDir("bad-empty") + "/empty.png";
  WriteBytes(path, nullptr, 0);
  ExpectFailure(path, "empty");
}

// On Linux a folder can be opened for reading and only the read fails, so this needs a reason of
// its own.
TEST_F(BadPngTest, Directory) { ExpectFailure(OutDir("bad-dir"), "directory"); }

TEST_F(BadPngTest, TruncatedFile) {
  const std::string dir = OutDir("bad-truncated");
  std::vector<std::uint8_t> bytes = FileBytes(FootageFrame(0));
  // Guarantees that the half-length cut falls well past the header and that all the cuts below lie
  // inside the file.
  ASSERT_GT(bytes.size(), 1000u);
  const std::string path = dir + "/half.png";
  WriteBytes(path, bytes.data(), bytes.size() / 2);
  ExpectFailure(path, "truncated");
  // Four correct bytes of the eight must count as a cut-off PNG, not as some other kind of file.
  WriteBytes(path, bytes.data(), 4);  // inside the signature
  ExpectFailure(path, "truncated");
  // The signature takes 8 bytes and the chunk length and type another 8, so 20 bytes end just
  // after the width.
  WriteBytes(path, bytes.data(), 20);  // inside IHDR
  ExpectFailure(path, "truncated");
  // IEND is 12 bytes long, so the cut goes through its type field. All pixel data is present, yet
  // the file must still be refused.
  WriteBytes(path, bytes.data(), bytes.size() - 6);  // inside IEND
  ExpectFailure(path, "truncated");
}

TEST_F(BadPngTest, EveryTruncationFailsWithoutCrashing) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(EncodePng(Pattern(40, 30), &bytes, nullptr));
  // Tries every length from 0 to one byte short. ASSERT stops at the first bad length, and the
  // message gives it.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    Image image;
    std::string error;
    ASSERT_FALSE(DecodePng(bytes.data(), n, &image, &error, "cut")) << n;
    ASSERT_TRUE(image.Empty());
    ASSERT_TRUE(OneLine(error)) << error;
  }
  // The full length must decode, which shows that the failures above came from the cuts.
  Image image;
  EXPECT_TRUE(DecodePng(bytes.data(), bytes.size(), &image, nullptr));
}

TEST_F(BadPngTest, CorruptDataFailsWithoutCrashing) {
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(EncodePng(Pattern(40, 30), &good, nullptr));
  // Flip one byte at a time through the whole file: header, IDAT, CRCs.
  for (std::size_t i = 8; i < good.size(); i += 3) {
    std::vector<std::uint8_t> bad = good;
    // XOR with a non-zero value always changes the byte. The changed file is not required to fail,
    // but if it does, the image must be empty and the message a single line.
    bad[i] ^= 0x5A;
    Image image;
    std::string error;
    if (!DecodePng(bad.data(), bad.size(), &image, &error, "corrupt")) {
      EXPECT_TRUE(image.Empty());
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(OneLine(error)) << error;
    }
  }
  // A wrong IDAT checksum is an error.
  std::vector<std::uint8_t> bad = good;
  const std::string idat = "IDAT";
  const auto at = std::search(bad.begin(), bad.end(), idat.begin(), idat.end());
  ASSERT_NE(at, bad.end());
  const std::size_t type = static_cast<std::size_t>(at - bad.begin());
  // A chunk is a 4-byte length with the high byte first, a 4-byte type, the data, then a 4-byte
  // CRC. The length therefore lies just before the type that was found.
  const std::size_t length = (std::size_t{bad[type - 4]} << 24) | (std::size_t{bad[type - 3]} << 16) |
                             (std::size_t{bad[type - 2]} << 8) | bad[type - 1];
  ASSERT_LT(type + 4 + length + 4, bad.size());
  // With type at 37 and a length of 100, the data fills 41 to 140 and the CRC starts at 141. Only
  // the checksum is altered; the data stays valid.
  bad[type + 4 + length] ^= 0xFF;  // the chunk's CRC
  Image image;
  std::string error;
  EXPECT_FALSE(DecodePng(bad.data(), bad.size(), &image, &error, "crc"));
  EXPECT_NE(error.find("CRC"), std::string::npos) << error;
  // So is damaged compressed data.
  bad = good;
  // The data starts at type + 4 with a two-byte zlib header, so this hits the first byte of the
  // compressed stream.
  bad[type + 6] ^= 0xFF;
  error.clear();
  EXPECT_FALSE(DecodePng(bad.data(), bad.size(), &image, &error, "data"));
  EXPECT_NE(error.find("corrupt PNG"), std::string::npos) << error;
}

TEST_F(BadPngTest, ZeroWidthHeader) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(EncodePng(Pattern(4, 4), &bytes, nullptr));
  // IHDR's width is at offset 16; zero it and fix the chunk's CRC.
  for (int i = 16; i < 20; ++i) bytes[static_cast<std::size_t>(i)] = 0;
  // The CRC covers the type and the 13 data bytes, 17 in all from offset 12, and is stored at 29
  // to 32. Without the new value the reader could object to the checksum before it came to the
  // width.
  const png_uint_32 crc = static_cast<png_uint_32>(crc32(0, bytes.data() + 12, 17));
  bytes[29] = static_cast<std::uint8_t>(crc >> 24);
  bytes[30] = static_cast<std::uint8_t>(crc >> 16);
  bytes[31] = static_cast<std::uint8_t>(crc >> 8);
  bytes[32] = static_cast<std::uint8_t>(crc);
  const std::string path = OutDir("bad-zero-width") + "/zero.png";
  WriteBytes(path, bytes.data(), bytes.size());
  ExpectFailure(path, "width");
}

TEST_F(BadPngTest, WriteErrors) {
  std::string error;
  EXPECT_FALSE(WritePng("/nonexistent-folder-qiv/x.png", Pattern(2, 2), &error));
  EXPECT_NE(error.find("/nonexistent-folder-qiv/x.png"), std::string::npos) << error;
  EXPECT_TRUE(OneLine(error));

  error.clear();
  EXPECT_FALSE(WritePng(OutDir("bad-write") + "/empty.png", Image(), &error));
  EXPECT_NE(error.find("zero size"), std::string::npos) << error;

  Image wrong = Pattern(4, 4);
  // A 4x4 image needs 64 bytes; with 10, the encoder must refuse before reading past the end.
  wrong.pixels.resize(10);
  error.clear();
  // Filled beforehand to show that a failed encode empties its output.
  std::vector<std::uint8_t> bytes(5, 1);
  EXPECT_FALSE(EncodePng(wrong, &bytes, &error));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(error.empty());
}

// --- premultiplication ------------------------------------------------------------------------
Image AllPairs() {  // x = colour, y = alpha
  Image image(256, 256);
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      // The red channel alone covers all 65,536 pairs of colour and alpha; green and blue carry
      // other values, so channels cannot be mixed up unnoticed.
      std::uint8_t* p = image.At(c, a);
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(255 - c);
      p[2] = static_cast<std::uint8_t>(c / 2);
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  return image;
}

TEST(PremultiplyTest, RoundsToNearest) {
  const Image straight = AllPairs();
  Image premultiplied = straight;
  PremultiplyAlpha(premultiplied);
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      const std::uint8_t* s = straight.At(c, a);
      const std::uint8_t* p = premultiplied.At(c, a);
      for (int k = 0; k < 3; ++k) {
        // The reference result in floating point, with halves rounded up: 200 at alpha 100 is
        // 78.43 and gives 78.
        const int expected = static_cast<int>(std::floor(s[k] * a / 255.0 + 0.5));
        ASSERT_EQ(p[k], expected) << "c=" << int(s[k]) << " a=" << a;
      }
      ASSERT_EQ(p[3], a);
    }
  }
  EXPECT_EQ(PremultiplyChannel(255, 255), 255);
  EXPECT_EQ(PremultiplyChannel(255, 0), 0);
  EXPECT_EQ(PremultiplyChannel(1, 128), 1);  // 0.502 rounds up
  EXPECT_EQ(PremultiplyChannel(1, 127), 0);  // 0.498 rounds down
}

TEST(PremultiplyTest, UnpremultiplyInvertsEveryValidValue) {
  // Every premultiplied (c <= a) pair survives straight and back exactly.
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c <= a; ++c) {
      // For example, 50 at alpha 100 is 127.5 and becomes 128; premultiplied again that is 50.2,
      // which returns to 50. Stopping at c = a keeps to values that premultiplying can produce.
      const std::uint8_t s = UnpremultiplyChannel(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(a));
      ASSERT_EQ(PremultiplyChannel(s, static_cast<std::uint8_t>(a)), a == 0 ? 0 : c)
          << "c=" << c << " a=" << a;
    }
  }
  EXPECT_EQ(UnpremultiplyChannel(77, 0), 0);
  EXPECT_EQ(UnpremultiplyChannel(200, 100), 255);  // invalid input clamps
  EXPECT_EQ(UnpremultiplyChannel(50, 100), 128);   // 127.5 rounds up
}

TEST(PremultiplyTest, StraightRoundTripErrorIsBounded) {
  const Image straight = AllPairs();
  Image image = straight;
  PremultiplyAlpha(image);
  UnpremultiplyAlpha(image);
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      const std::uint8_t* s = straight.At(c, a);
      const std::uint8_t* r = image.At(c, a);
      ASSERT_EQ(r[3], a);
      for (int k = 0; k < 3; ++k) {
        if (a == 0) {
          // Alpha 0 wipes the colour, so it cannot be recovered and comes back as 0.
          ASSERT_EQ(r[k], 0);
        } else if (a == 255) {
          ASSERT_EQ(r[k], s[k]);
        } else {
          // Premultiplying is off by at most 0.5, which dividing by a / 255 enlarges to 127.5 / a;
          // the second rounding adds up to 0.5. At alpha 100 the limit is 1.775, so a channel may
          // differ by 1; at alpha 1 it is 128.
          ASSERT_LE(std::abs(int(r[k]) - int(s[k])), 255.0 / (2.0 * a) + 0.5)
              << "c=" << int(s[k]) << " a=" << a;
        }
      }
    }
  }
}

}  // namespace
}  // namespace fxhost
