// A framebuffer with one 2D colour texture: linear filtering, clamp to edge,
// no mipmaps, no depth. Made lazily, remade only when its wanted size changes.
#pragma once
#include <cstdint>

#include "ffgl/FFGLObjects.h"

namespace fx {

class RenderTarget {
 public:
  // Releases what it had, then makes a target of this size and internal
  // format (GL_RGBA8, GL_RG16, GL_RGBA16F or GL_RGBA32F). Fails, releasing everything,
  // unless the framebuffer is complete.
  bool Make(int width, int height, GLenum internalFormat);
  void Release();
  // Fills the target with (0, 0, 0, 0); the host's bindings, viewport and
  // clear colour are put back.
  void Clear();

  bool Exists() const { return static_cast<bool>(framebuffer); }
  int Width() const { return width; }
  int Height() const { return height; }
  GLenum Format() const { return format; }
  GLuint Texture() const { return texture.Get(); }
  GLuint Framebuffer() const { return framebuffer.Get(); }

  // Targets made in this process so far (tests check that steady frames make none).
  static uint64_t MadeCount();

 private:
  // Takes the GL_OUT_OF_MEMORY a failed allocation raised, if any.
  static bool TakeOutOfMemory();

  ffglex::GLFramebuffer framebuffer;
  ffglex::GLTexture texture;
  int width = 0;
  int height = 0;
  GLenum format = 0;
};

// Two targets of one size and format. A temporal pass reads [current] as its
// previous value, writes the other and flips. The warm-up counter is set to 2
// whenever the pair is made or its pass restarts; the pass filters only once
// the counter is below 1.
// The first frames after a pass's targets are made or restarted, in which
// its `warm` uniform is 0 (the pass has no usable previous frame yet).
struct WarmUp {
  static constexpr int kFrames = 2;
  int left = kFrames;

  void Restart() { left = kFrames; }
  bool Done() const { return left <= 0; }
  // `warm` uniform: 1 once the frames are over.
  float Warm() const { return Done() ? 1.0f : 0.0f; }
  // After each draw.
  void Step() {
    if (left > 0) --left;
  }
};

struct PingPong {
  RenderTarget target[2];
  int current = 0;
  WarmUp warmUp;

  RenderTarget& Current() { return target[current]; }
  RenderTarget& Next() { return target[current ^ 1]; }
  const RenderTarget& Current() const { return target[current]; }
  bool BothExist() const { return target[0].Exists() && target[1].Exists(); }
  float Warm() const { return warmUp.Warm(); }
  // After each draw: flip, and count the warm-up down.
  void Advance() {
    current ^= 1;
    warmUp.Step();
  }
  bool Make(int width, int height, GLenum internalFormat) {
    return target[0].Make(width, height, internalFormat) &&
           target[1].Make(width, height, internalFormat);
  }
  void Release() {
    target[0].Release();
    target[1].Release();
  }
  void Clear() {
    target[0].Clear();
    target[1].Clear();
  }
};

}  // namespace fx
