#include "framework/RenderTarget.h"

#include <atomic>

#include "ffgl/FFGLScopedBindings.h"

namespace fx {

namespace {
std::atomic<uint64_t> g_made{0};
}  // namespace

uint64_t RenderTarget::MadeCount() { return g_made.load(); }

bool RenderTarget::TakeOutOfMemory() {
  // Error flags come back one per call, in no set order; one call per flag
  // an implementation may keep is enough to reach ours.
  for (int flag = 0; flag < 8; ++flag) {
    const GLenum error = glGetError();
    if (error == GL_OUT_OF_MEMORY) return true;
    if (error == GL_NO_ERROR) return false;
  }
  return false;
}

bool RenderTarget::Make(int w, int h, GLenum internalFormat) {
  Release();
  if (w <= 0 || h <= 0) return false;
  // A size the driver cannot hold fails here, without a GL error for the
  // host to find (a tall viewport gives a field taller than any texture).
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (w > maxSize || h > maxSize) return false;
  texture = ffglex::MakeTexture();
  framebuffer = ffglex::MakeFramebuffer();
  if (!texture || !framebuffer) {
    Release();
    return false;
  }
  {
    ffglex::ScopedUnpackBufferRelease noUnpack;
    ffglex::Scoped2DTextureBinding bind(texture.Get());
    const GLenum type = internalFormat == GL_RGBA8   ? GL_UNSIGNED_BYTE
                        : internalFormat == GL_RG16 ? GL_UNSIGNED_SHORT
                                                    : GL_FLOAT;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, GL_RGBA, type,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  GLenum status;
  {
    ffglex::ScopedFBOBinding bind(framebuffer.Get());
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           texture.Get(), 0);
    status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    // An allocation that failed leaves GL_OUT_OF_MEMORY behind; the host
    // must not find it. Only that one is taken: any other error pending is
    // the host's to read.
    (void)TakeOutOfMemory();
    return false;
  }
  width = w;
  height = h;
  format = internalFormat;
  ++g_made;
  return true;
}

void RenderTarget::Release() {
  framebuffer.Reset();
  texture.Reset();
  width = height = 0;
  format = 0;
}

void RenderTarget::Clear() {
  if (!Exists()) return;
  ffglex::ScopedFBOBinding bind(framebuffer.Get());
  ffglex::ScopedViewport viewport(0, 0, width, height);
  static const GLfloat kTransparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glClearBufferfv(GL_COLOR, 0, kTransparent);
}

}  // namespace fx
