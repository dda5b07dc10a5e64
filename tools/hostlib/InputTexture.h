// An input texture as a host hands it to an effect: GL_TEXTURE_2D, RGBA8,
// premultiplied colour, origin bottom-left, linear filtering, clamp to edge.
// The visible image may fill only the lower-left part of a larger texture
// (hosts round textures up); the rest is transparent black.
#pragma once
#include <cstdint>
#include <string>

#include "ffgl/FFGLTypes.h"
#include "tools/hostlib/GLObject.h"

namespace fxhost {

class InputTexture {
 public:
  // Uploads width x height premultiplied RGBA bytes, rows bottom-up (GL
  // order), into a texture of hardwareWidth x hardwareHeight (0 means the
  // visible size). Keeps the texture when the hardware size is unchanged.
  // Leaves the caller's texture binding and unpack state as they were.
  // Needs a current context; on failure, one line in *error.
  bool Upload(const uint8_t* pixels, unsigned width, unsigned height,
              unsigned hardwareWidth = 0, unsigned hardwareHeight = 0,
              std::string* error = nullptr);
  void Release();

  bool IsValid() const { return static_cast<bool>(texture); }
  GLuint Name() const { return texture.Get(); }
  // The description a host passes in ProcessOpenGLStruct.
  FFGLTextureStruct Description() const;

 private:
  GLObject texture;
  unsigned visibleWidth = 0, visibleHeight = 0;
  unsigned hwWidth = 0, hwHeight = 0;
};

}  // namespace fxhost
