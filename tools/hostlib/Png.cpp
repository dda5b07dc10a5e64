/*
 * Converts between PNG data in memory and RGBA8 images through libpng, with file and folder access
 * built around that. ReadPng loads a file and passes the bytes to DecodePng, WritePng gets its
 * bytes from EncodePng, and ReadPngSequence reads the sorted paths that ListPngSequence finds.
 * libpng reports errors by longjmp, so the header, pixel and write work runs in three small phase
 * functions that turn a jump into a false return, while the message waits in a PngErrorState owned
 * by the caller. Failures reach the user as one line in *error. In a build without the libpng
 * header, decoding and encoding fail with a fixed message.
 */
#include "tools/hostlib/Png.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__has_include)
#if __has_include(<png.h>)
// Defined only when the header is found; it selects between the real code and the branches that
// report kNoLibpng.
#define QIV_HAVE_LIBPNG 1
#include <png.h>
#endif
#endif

namespace fxhost {
namespace {

// A null error is accepted, so callers can pass theirs on without testing it.
void SetError(std::string* error, const std::string& text) {
  if (!error) return;
  std::string line = text;
  // One line of text, whatever a library put in its message.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  *error = line;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Reads a whole file. Distinguishes missing, unreadable, directory and empty.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes,
                   std::string* error) {
  // Asked first because opening a directory for reading can succeed on some systems and fail only
  // at the read. With ec the query does not throw; if it fails, fopen below reports the problem.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    SetError(error, Quoted(path) + ": is a directory, not a PNG file");
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    // Copied at once, since building the message may itself change errno.
    const int err = errno;
    SetError(error, Quoted(path) + ": cannot open: " + std::strerror(err));
    return false;
  }
  bytes->clear();
  std::uint8_t chunk[1 << 16];
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
    bytes->insert(bytes->end(), chunk, chunk + n);
    // A short count means end of file or an error, and ferror tells which. A file of exactly 65536
    // bytes takes a second read that returns 0.
    if (n < sizeof chunk) {
      if (std::ferror(f)) {
        const int err = errno;
        SetError(error, Quoted(path) + ": read error: " + std::strerror(err));
        ok = false;
      }
      break;
    }
  }
  std::fclose(f);
  if (ok && bytes->empty()) {
    SetError(error, Quoted(path) + ": empty file (0 bytes), not a PNG");
    ok = false;
  }
  // After a failure the caller gets no partial data.
  if (!ok) bytes->clear();
  return ok;
}

// Natural order: runs of digits compare by value, the rest byte by byte.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // For "f2" and "f10" the runs are "2" and "10"; the shorter one is the smaller number, so
      // "f2" comes first. Comparing digits as text also means that a long run cannot overflow an
      // integer.
      std::size_t ie = i, je = j;
      while (ie < a.size() && isDigit(a[ie])) ++ie;
      while (je < b.size() && isDigit(b[je])) ++je;
      std::size_t is = i, js = j;  // skip leading zeros
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      const std::size_t la = ie - is, lb = je - js;
      if (la != lb) return la < lb;
      const int c = a.compare(is, la, b, js, lb);
      if (c != 0) return c < 0;
      i = ie;
      j = je;
    } else {
      if (a[i] != b[j]) {
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      }
      ++i;
      ++j;
    }
  }
  // One name has ended, or both have: the one with less left goes first, so "a" precedes "a1".
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  return a < b;  // equal by value (e.g. 01 vs 1): any fixed order
}

bool HasPngExtension(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char may hold.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png";
}

#ifdef QIV_HAVE_LIBPNG

// Everything reached across a longjmp is plain data: no destructor is skipped.
struct PngErrorState {
  char message[256];
  char warning[256];  // the last warning: libpng often explains an error there
};

// pos never passes size, so size - pos in ReadFromMemory cannot wrap around.
struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  bool ranOut;  // the data ended before libpng was done
};

struct VectorWriter {
  std::vector<std::uint8_t>* out;
};

struct DecodedHeader {
  png_uint_32 width;
  png_uint_32 height;
  std::size_t rowBytes;
};

// libpng requires that an error handler does not return. The jump lands in the phase function that
// is running; snprintf cuts a long message to fit and terminates it.
void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  if (state) {
    std::snprintf(state->message, sizeof state->message, "%s",
                  message && *message ? message : "unknown libpng error");
  }
  png_longjmp(png, 1);
}

// Returning lets libpng carry on after a warning. A later warning overwrites an earlier one.
void OnPngWarning(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  if (state && message) std::snprintf(state->warning, sizeof state->warning, "%s", message);
}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // Compares with what is left instead of adding to pos, which could overflow. With size 100 and
  // pos 96, a request for 8 bytes fails because 4 remain.
  if (!reader || count > reader->size - reader->pos) {
    if (reader) reader->ranOut = true;
    png_error(png, "unexpected end of data");
  }
  std::memcpy(out, reader->data + reader->pos, count);
  reader->pos += count;
}

// An exception must not travel through libpng's C frames, so it is caught here. The ok flag delays
// png_error until the catch block has been left, because png_error jumps away.
void WriteToVector(png_structp png, png_bytep data, png_size_t count) {
  auto* writer = static_cast<VectorWriter*>(png_get_io_ptr(png));
  bool ok = writer != nullptr;
  if (ok) {
    try {
      writer->out->insert(writer->out->end(), data, data + count);
    } catch (...) {
      ok = false;
    }
  }
  if (!ok) png_error(png, "out of memory while encoding");
}

// The vector has nothing to flush. A function is still passed because libpng may put its own stdio
// flush in place of a null one, and that would take the writer for a FILE.
void FlushNothing(png_structp) {}

// The setjmp phases. Each holds only plain locals and reads none of them after
// a longjmp, so nothing is clobbered and no C++ destructor is jumped over.
bool ReadHeaderPhase(png_structp png, png_infop info, MemoryReader* reader,
                     DecodedHeader* header) {
  // Each phase arms its own jump target, since one set in a function that has returned is no
  // longer valid. An error in the calls below comes back here with a non-zero value.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, reader, ReadFromMemory);
  // DecodePng has checked the 8 signature bytes and starts the reader behind them; both places
  // must use the same number.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  const png_byte colorType = png_get_color_type(png, info);
  const png_byte bitDepth = png_get_bit_depth(png, info);
  // Asked before the conversions are set up, because it decides where the alpha channel comes
  // from: the tRNS chunk here, or the opaque filler below.
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTrns) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) {
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
    // Scaling rounds to the nearest 8-bit value where stripping drops the low byte: 0x00FF becomes
    // 1 here and 0 with png_set_strip_16.
    png_set_scale_16(png);
#else
    png_set_strip_16(png);
#endif
  }
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  // Only for images with no transparency of their own. The filler goes after the colour, giving
  // RGBA with alpha 255.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !hasTrns) {
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  }
  // Lets libpng merge the passes of an interlaced file into whole rows; this has to be set before
  // png_read_update_info.
  png_set_interlace_handling(png);
  // Applies the chosen conversions to info, so the row size read below is that of the converted
  // row: 40 bytes for a width of 10.
  png_read_update_info(png, info);

  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->rowBytes = png_get_rowbytes(png, info);
  return true;
}

// Each row pointer must have room for a full converted row; DecodePng compares the row size before
// it calls this. An error behind the image data still makes the read fail, although the rows are
// filled by then.
bool ReadPixelsPhase(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);  // checks the chunks after the image, up to IEND
  (void)info;
  return true;
}

bool WritePhase(png_structp png, png_infop info, VectorWriter* writer, png_uint_32 width,
                png_uint_32 height, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, writer, WriteToVector, FlushNothing);
  // The header values must be set before png_write_info, and they describe the rows exactly: 8-bit
  // RGBA, not interlaced.
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

#endif  // QIV_HAVE_LIBPNG

// Used only in builds without libpng, hence the attribute against a warning in the others.
[[maybe_unused]] const char kNoLibpng[] = "fxhostlib was built without libpng (install libpng-dev and rebuild)";

}  // namespace

bool PngSupported() {
#ifdef QIV_HAVE_LIBPNG
  return true;
#else
  return false;
#endif
}

// Works on bytes in memory; name serves only for messages. Colour is stored as the file has it,
// not multiplied by alpha; PremultiplyAlpha is a separate step.
bool DecodePng(const std::uint8_t* data, std::size_t size, Image* out, std::string* error,
               const std::string& name) {
  // Reset before anything can fail, so an earlier image does not survive a failed decode.
  if (out) *out = Image();
  if (!out) {
    SetError(error, Quoted(name) + ": no output image given");
    return false;
  }
#ifndef QIV_HAVE_LIBPNG
  (void)data;
  (void)size;
  SetError(error, Quoted(name) + ": " + kNoLibpng);
  return false;
#else
  if (!data || size == 0) {
    SetError(error, Quoted(name) + ": empty file (0 bytes), not a PNG");
    return false;
  }
  // The size is tested first so that the comparison does not read beyond short data.
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    // A prefix of the signature is a truncated PNG; anything else is not one.
    if (size < 8 && png_sig_cmp(data, 0, size) == 0) {
      SetError(error, Quoted(name) + ": truncated PNG (" + std::to_string(size) +
                          " bytes, shorter than the signature)");
    } else {
      SetError(error, Quoted(name) + ": not a PNG file (bad signature)");
    }
    return false;
  }

  PngErrorState state;
  // An empty string stands for "no message" and is tested as such when the error text is put
  // together.
  state.message[0] = '\0';
  state.warning[0] = '\0';
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (!png) {
    SetError(error, Quoted(name) + ": cannot create libpng read struct");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    SetError(error, Quoted(name) + ": cannot create libpng info struct");
    return false;
  }

  MemoryReader reader{data, size, 8, false};
  DecodedHeader header{0, 0, 0};
  bool ok = ReadHeaderPhase(png, info, &reader, &header);
  if (ok) {
    // Widened before the multiplication: a 32-bit product would wrap for a width of 2^30 or more.
    const std::size_t expectedRow = static_cast<std::size_t>(header.width) * 4u;
    const std::size_t total = expectedRow * header.height;
    if (header.width == 0 || header.height == 0) {
      std::snprintf(state.message, sizeof state.message, "image has zero width or height");
      ok = false;
    } else if (header.rowBytes != expectedRow) {
      // Longer rows than this would make libpng write past the row pointers set up below.
      std::snprintf(state.message, sizeof state.message,
                    "unexpected row size after conversion to RGBA8");
      ok = false;
    } else if (total > (std::size_t{1} << 31)) {
      // Refused before memory is requested for a size that only the header claims. 32768 x 16384
      // pixels are exactly 2^31 bytes and still pass; one more row does not.
      std::snprintf(state.message, sizeof state.message, "image too large (%ux%u)",
                    static_cast<unsigned>(header.width), static_cast<unsigned>(header.height));
      ok = false;
    }
  }
  if (ok) {
    // Both objects live here and not in ReadPixelsPhase, so a longjmp inside that function skips
    // neither destructor.
    Image image;
    std::vector<png_bytep> rows;
    bool allocated = true;
    try {
      image = Image(static_cast<int>(header.width), static_cast<int>(header.height));
      rows.resize(header.height);
    } catch (...) {
      allocated = false;
    }
    if (!allocated) {
      std::snprintf(state.message, sizeof state.message, "out of memory for %ux%u pixels",
                    static_cast<unsigned>(header.width), static_cast<unsigned>(header.height));
      ok = false;
    } else {
      for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = image.Row(static_cast<int>(y));
      ok = ReadPixelsPhase(png, info, rows.data());
      // Handed over only after a complete read; otherwise *out remains the empty image set at the
      // start.
      if (ok) *out = std::move(image);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    std::string reason = state.message[0] ? state.message : "unknown libpng error";
    // The warning is added only if the error text does not contain it already.
    if (state.warning[0] && reason.find(state.warning) == std::string::npos) {
      reason += std::string(" (") + state.warning + ")";
    }
    // Running out of data takes precedence over libpng's own message, so a cut-off file is
    // reported as truncated and not as corrupt.
    if (reader.ranOut) {
      SetError(error, Quoted(name) + ": truncated PNG (the data ends after " +
                          std::to_string(size) + " bytes)");
    } else {
      SetError(error, Quoted(name) + ": corrupt PNG: " + reason);
    }
  }
  return ok;
#endif
}

bool ReadPng(const std::string& path, Image* out, std::string* error) {
  // Done here as well because a file that cannot be read returns before DecodePng gets to its own
  // reset.
  if (out) *out = Image();
#ifndef QIV_HAVE_LIBPNG
  SetError(error, Quoted(path) + ": " + kNoLibpng);
  return false;
#else
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes, error)) return false;
  return DecodePng(bytes.data(), bytes.size(), out, error, path);
#endif
}

bool EncodePng(const Image& image, std::vector<std::uint8_t>* out, std::string* error) {
  if (out) out->clear();
  if (!out) {
    SetError(error, "EncodePng: no output buffer given");
    return false;
  }
#ifndef QIV_HAVE_LIBPNG
  (void)image;
  SetError(error, kNoLibpng);
  return false;
#else
  if (image.width <= 0 || image.height <= 0) {
    SetError(error, "cannot write a PNG of zero size (" + std::to_string(image.width) + "x" +
                        std::to_string(image.height) + ")");
    return false;
  }
  // Guards the row pointers below: they are derived from the dimensions, so the buffer must really
  // hold that many bytes.
  if (image.pixels.size() != image.ByteSize()) {
    SetError(error, "image pixel buffer holds " + std::to_string(image.pixels.size()) +
                        " bytes, expected " + std::to_string(image.ByteSize()) + " for " +
                        std::to_string(image.width) + "x" + std::to_string(image.height) +
                        " RGBA8");
    return false;
  }

  PngErrorState state;
  state.message[0] = '\0';
  state.warning[0] = '\0';
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (!png) {
    SetError(error, "cannot create libpng write struct");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    SetError(error, "cannot create libpng info struct");
    return false;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    // libpng's interface wants non-const row pointers, though writing only reads the rows.
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(image.Row(y));
  }
  VectorWriter writer{out};
  const bool ok = WritePhase(png, info, &writer, static_cast<png_uint_32>(image.width),
                             static_cast<png_uint_32>(image.height), rows.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    // Drops the part that WriteToVector had appended before the error.
    out->clear();
    SetError(error, std::string("PNG encoding failed: ") +
                        (state.message[0] ? state.message : "unknown libpng error"));
  }
  return ok;
#endif
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  std::vector<std::uint8_t> bytes;
  std::string why;
  // Encoding comes before fopen, whose "wb" mode empties an existing file; an image that cannot be
  // encoded leaves the old file untouched.
  if (!EncodePng(image, &bytes, &why)) {
    SetError(error, Quoted(path) + ": " + why);
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    const int err = errno;
    SetError(error, Quoted(path) + ": cannot create: " + std::strerror(err));
    return false;
  }
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Saved before fclose, which may overwrite errno. Buffered bytes may reach the disk only in
  // fclose, so its result counts as well.
  const int writeErr = errno;
  const bool closed = std::fclose(f) == 0;
  const int closeErr = errno;
  if (written != bytes.size() || !closed) {
    SetError(error, Quoted(path) + ": write error: " +
                        std::strerror(written != bytes.size() ? writeErr : closeErr));
    return false;
  }
  return true;
}

bool ListPngSequence(const std::string& folder, std::vector<std::string>* paths,
                     std::string* error) {
  if (paths) paths->clear();
  if (!paths) {
    SetError(error, "ListPngSequence: no output list given");
    return false;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    SetError(error, Quoted(folder) + ": " +
                        (fs::exists(folder, ec) ? "not a folder" : "no such folder"));
    return false;
  }
  std::vector<std::pair<std::string, std::string>> found;  // (file name, full path)
  fs::directory_iterator it(folder, ec), end;
  if (ec) {
    SetError(error, Quoted(folder) + ": cannot list: " + ec.message());
    return false;
  }
  // increment(ec) reports a failure in ec where ++ would throw. A failed increment also turns the
  // iterator into the end, so ec is tested again after the loop to tell an error from a finished
  // listing.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    // Kept apart from ec: an entry whose status cannot be read is skipped and does not end the
    // listing.
    std::error_code statEc;
    if (!fs::is_regular_file(p, statEc) || !HasPngExtension(p)) continue;
    found.emplace_back(p.filename().string(), p.string());
  }
  if (ec) {
    SetError(error, Quoted(folder) + ": cannot list: " + ec.message());
    return false;
  }
  if (found.empty()) {
    SetError(error, Quoted(folder) + ": no .png files in the folder");
    return false;
  }
  // Directory order is unspecified, so the frame order comes from this sort on the file name
  // alone, without the folder.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return NaturalLess(a.first, b.first); });
  paths->reserve(found.size());
  for (auto& entry : found) paths->push_back(std::move(entry.second));
  return true;
}

bool ReadPngSequence(const std::string& folder, std::vector<Image>* frames, std::string* error,
                     std::size_t maxFrames) {
  if (frames) frames->clear();
  if (!frames) {
    SetError(error, "ReadPngSequence: no output list given");
    return false;
  }
  std::vector<std::string> paths;
  if (!ListPngSequence(folder, &paths, error)) return false;
  // Cut after sorting, so the first frames in natural order remain. A maxFrames of 0 means no
  // limit.
  if (maxFrames > 0 && paths.size() > maxFrames) paths.resize(maxFrames);
  frames->reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Image image;
    std::string why;
    if (!ReadPng(paths[i], &image, &why)) {
      frames->clear();
      SetError(error, "frame " + std::to_string(i) + " of sequence: " + why);
      return false;
    }
    // The first frame sets the size for all later ones.
    if (!frames->empty() &&
        (image.width != frames->front().width || image.height != frames->front().height)) {
      // The message reads frames->front(), so it has to be built before the list is cleared.
      SetError(error, Quoted(paths[i]) + ": frame " + std::to_string(i) + " is " +
                          std::to_string(image.width) + "x" + std::to_string(image.height) +
                          " but the sequence's first frame is " +
                          std::to_string(frames->front().width) + "x" +
                          std::to_string(frames->front().height));
      frames->clear();
      return false;
    }
    frames->push_back(std::move(image));
  }
  return true;
}

void PremultiplyAlpha(Image& image) {
  std::uint8_t* p = image.pixels.data();
  const std::size_t n = image.pixels.size() / 4u;
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    const std::uint8_t a = p[3];
    // Full opacity leaves colour unchanged, so those pixels are skipped. Alpha itself is not
    // modified in either direction.
    if (a == 255) continue;
    p[0] = PremultiplyChannel(p[0], a);
    p[1] = PremultiplyChannel(p[1], a);
    p[2] = PremultiplyChannel(p[2], a);
  }
}

// Runs in place like PremultiplyAlpha. Alpha 0 gets no special case in this loop; it is passed on
// to UnpremultiplyChannel.
void UnpremultiplyAlpha(Image& image) {
  std::uint8_t* p = image.pixels.data();
  const std::size_t n = image.pixels.size() / 4u;
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    const std::uint8_t a = p[3];
    if (a == 255) continue;
    p[0] = UnpremultiplyChannel(p[0], a);
    p[1] = UnpremultiplyChannel(p[1], a);
    p[2] = UnpremultiplyChannel(p[2], a);
  }
}

}  // namespace fxhost
