/*
 * Uploads bottom-up RGBA bytes into one GL texture that a host can hand to a plugin, and describes
 * that texture by its visible and allocated sizes. Upload collects pending GL errors first, then
 * works inside a scope whose guard object restores the texture binding and unpack state, and
 * checks for errors again once the guard is gone. The allocated size kept between calls decides
 * whether the texture is reused or remade.
 */
#include "tools/hostlib/InputTexture.h"

#include <vector>

#include "tools/hostlib/GLDebug.h"

namespace fxhost {

namespace {

// The texture binding of the active unit and the unpack state an upload
// touches, put back when the upload ends.
class SavedUploadState {
 public:
  // While a pixel unpack buffer is bound, GL reads the pixel pointer as an offset into that
  // buffer, so it is unbound here. A row length left by the caller would make GL step through the
  // tightly packed rows at the wrong stride.
  SavedUploadState() {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  ~SavedUploadState() {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  }
  SavedUploadState(const SavedUploadState&) = delete;
  SavedUploadState& operator=(const SavedUploadState&) = delete;

 private:
  GLint texture = 0, unpackBuffer = 0, alignment = 4, rowLength = 0;
};

}  // namespace

// The checks ahead of the GL work return without touching the members, so a texture from an
// earlier upload survives them.
bool InputTexture::Upload(const uint8_t* pixels, unsigned width, unsigned height,
                          unsigned hardwareWidth, unsigned hardwareHeight, std::string* error) {
  auto fail = [&](std::string what) {
    if (error) *error = std::move(what);
    return false;
  };
  // Each zero is replaced on its own: 640 x 360 with a hardware size of 1024 x 0 becomes 1024 x
  // 360.
  if (hardwareWidth == 0) hardwareWidth = width;
  if (hardwareHeight == 0) hardwareHeight = height;
  if (!pixels || width == 0 || height == 0) return fail("input texture: no pixels");
  if (hardwareWidth < width || hardwareHeight < height)
    return fail("input texture: hardware size smaller than the visible size");

  // The host's own errors must not be blamed on the upload, nor hidden by it.
  const std::vector<std::string> pending = TakeGLErrors();
  if (!pending.empty()) return fail("input texture: GL error before upload: " + pending.front());
  {
    SavedUploadState saved;
    // Only the hardware size matters here: a 640 x 360 image followed by a 600 x 300 one, both in
    // 1024 x 512, shares one texture.
    if (!texture || hardwareWidth != hwWidth || hardwareHeight != hwHeight) {
      texture = GLObject::Texture();
      glBindTexture(GL_TEXTURE_2D, texture.Get());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      // Defined contents outside the visible image: linear filtering at its
      // border reads one texel beyond it.
      const std::vector<uint8_t> clear(size_t{hardwareWidth} * hardwareHeight * 4, 0);
      // The zero buffer for 1024 x 512 takes 2,097,152 bytes; size_t in its size keeps the product
      // from wrapping at 32 bits.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(hardwareWidth),
                   static_cast<GLsizei>(hardwareHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   clear.data());
      // Storage that could not be had shows only as an error here.
      const std::vector<std::string> allocation = TakeGLErrors();
      if (!allocation.empty()) {
        // With the texture gone and the sizes zeroed, the next Upload takes this creating branch
        // again.
        texture.Reset();
        hwWidth = hwHeight = 0;
        return fail("input texture: its " + std::to_string(hardwareWidth) + "x" +
                    std::to_string(hardwareHeight) + " RGBA8 storage (" +
                    MebibytesText(clear.size()) + ") could not be made: " + allocation.front());
      }
      hwWidth = hardwareWidth;
      hwHeight = hardwareHeight;
    } else {
      glBindTexture(GL_TEXTURE_2D, texture.Get());
    }
    // Offset 0, 0 is the lower-left corner. The caller's buffer must hold width * height * 4
    // bytes, 921,600 for 640 x 360.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  visibleWidth = width;
  visibleHeight = height;
  // The guard has already run, so errors raised while restoring state count too.
  const std::vector<std::string> errors = TakeGLErrors();
  if (!errors.empty()) {
    Release();
    return fail("input texture: " + errors.front());
  }
  return true;
}

void InputTexture::Release() {
  texture.Reset();
  visibleWidth = visibleHeight = hwWidth = hwHeight = 0;
}

// Visible size comes before hardware size. Their ratio is the largest texture coordinate holding
// image: 640 of 1024 gives 0.625.
FFGLTextureStruct InputTexture::Description() const {
  return FFGLTextureStruct{visibleWidth, visibleHeight, hwWidth, hwHeight, texture.Get()};
}

}  // namespace fxhost
