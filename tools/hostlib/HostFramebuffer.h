// The host's own framebuffer object: one RGBA8 colour texture, no depth. It
// stands in for the window a real host draws into (a surfaceless context has
// no default framebuffer).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/hostlib/GLObject.h"

namespace fxhost {

// The largest width or height the current context can make a framebuffer of
// and draw into: the least of its texture, renderbuffer and viewport limits.
int LargestFramebufferSide();

class HostFramebuffer {
 public:
  // Makes (or remakes) the framebuffer at the given size, cleared to
  // transparent black. Leaves the caller's bindings as they were. Needs a
  // current context and no GL error pending; on failure, one line in *error
  // naming the size and the cause (GL_OUT_OF_MEMORY when the texture's
  // storage could not be had).
  bool Create(unsigned width, unsigned height, std::string* error = nullptr);
  void Release();

  bool IsValid() const { return static_cast<bool>(framebuffer); }
  GLuint Name() const { return framebuffer.Get(); }
  GLuint Texture() const { return texture.Get(); }
  unsigned Width() const { return width; }
  unsigned Height() const { return height; }

  // Fills the whole framebuffer with one premultiplied colour; bindings,
  // clear colour and scissor are kept.
  void Clear(float r, float g, float b, float a);

  // RGBA8 bytes of a rectangle, rows bottom-up; bindings and pack state are
  // kept. The rectangle must lie inside the framebuffer. Empty when the
  // readback failed, with one line in *error.
  std::vector<uint8_t> ReadPixels(int x, int y, int w, int h, std::string* error = nullptr) const;
  std::vector<uint8_t> ReadPixels(std::string* error = nullptr) const;

 private:
  GLObject framebuffer;
  GLObject texture;
  unsigned width = 0, height = 0;
};

}  // namespace fxhost
