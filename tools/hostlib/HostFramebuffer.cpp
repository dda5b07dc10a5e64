/*
 * Makes, clears and reads back an RGBA8 framebuffer object while leaving the caller's framebuffer
 * bindings as it found them. Create builds the texture, attaches it and finishes with Clear;
 * ReadPixels copies a rectangle into a byte vector. The guard SavedFramebuffers lets these methods
 * return early without rebinding by hand. The stored size is nonzero only after a Create that
 * succeeded, and ReadPixels checks its rectangle against it.
 */
#include "tools/hostlib/HostFramebuffer.h"

#include <algorithm>

#include "tools/hostlib/GLDebug.h"

namespace fxhost {

// The viewport limit has separate width and height values. With 16384, 16384 and 32768 by 32768
// the answer is 16384; a limit that could not be read stays 0, and so does the answer.
int LargestFramebufferSide() {
  GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  return std::min({texture, renderbuffer, viewport[0], viewport[1]});
}

namespace {

// Records both bindings when built and rebinds them when it goes out of scope, so the same context
// must still be current at that point.
class SavedFramebuffers {
 public:
  SavedFramebuffers() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  }
  ~SavedFramebuffers() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  }
  SavedFramebuffers(const SavedFramebuffers&) = delete;
  SavedFramebuffers& operator=(const SavedFramebuffers&) = delete;

 private:
  GLint draw = 0, read = 0;
};

}  // namespace

bool HostFramebuffer::Create(unsigned w, unsigned h, std::string* error) {
  // Comes first, so a failed Create, even one refused for an empty size, leaves no old framebuffer
  // and a size of 0x0.
  Release();
  if (w == 0 || h == 0) {
    if (error) *error = "host framebuffer: empty size";
    return false;
  }
  // Returns false so that callers can return its result directly. Inside the block below it runs
  // before savedFramebuffers is destroyed, so the caller's bindings are put back last.
  auto fail = [&](const std::string& what) {
    if (error) *error = "host framebuffer: " + what;
    framebuffer.Reset();
    texture.Reset();
    return false;
  };
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  // The caller's own errors must not be taken for this allocation's.
  const std::vector<std::string> pending = TakeGLErrors();
  if (!pending.empty()) return fail("GL error before it was made: " + pending.front());
  {
    SavedFramebuffers savedFramebuffers;
    GLint savedTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
    texture = GLObject::Texture();
    glBindTexture(GL_TEXTURE_2D, texture.Get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedTexture));
    // A texture whose storage could not be had makes the framebuffer merely
    // "incomplete"; the allocation's own error says why.
    const std::vector<std::string> allocation = TakeGLErrors();
    // The byte count is worked out in size_t: 32768 x 32768 x 4 is 4294967296, which would wrap to
    // 0 in 32 bits.
    if (!allocation.empty())
      return fail("its " + size + " RGBA8 texture (" + MebibytesText(size_t{w} * h * 4) +
                  ") could not be made: " + allocation.front());
    framebuffer = GLObject::Framebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Get(), 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      const std::vector<std::string> errors = TakeGLErrors();
      return fail("incomplete at " + size + " (" + FramebufferStatusName(status) + ")" +
                  (errors.empty() ? "" : ": " + errors.front()));
    }
  }
  width = w;
  height = h;
  Clear(0.0f, 0.0f, 0.0f, 0.0f);
  return true;
}

void HostFramebuffer::Release() {
  framebuffer.Reset();
  texture.Reset();
  width = height = 0;
}

void HostFramebuffer::Clear(float r, float g, float b, float a) {
  if (!framebuffer) return;
  SavedFramebuffers savedFramebuffers;
  GLfloat savedColor[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, savedColor);
  GLboolean savedMask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, savedMask);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer.Get());
  // glClear obeys both the scissor box and the colour mask, so either could leave part of the
  // framebuffer unfilled.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(savedColor[0], savedColor[1], savedColor[2], savedColor[3]);
  glColorMask(savedMask[0], savedMask[1], savedMask[2], savedMask[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

std::vector<uint8_t> HostFramebuffer::ReadPixels(int x, int y, int w, int h,
                                                 std::string* error) const {
  // The right and top edges may touch the limit: in a framebuffer 100 wide, x 90 with w 10 passes
  // and w 11 does not. An empty framebuffer is refused as well.
  if (!framebuffer || x < 0 || y < 0 || w <= 0 || h <= 0 ||
      static_cast<unsigned>(x + w) > width || static_cast<unsigned>(y + h) > height) {
    if (error) *error = "host framebuffer: nothing to read back";
    return {};
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  SavedFramebuffers savedFramebuffers;
  GLint packBuffer = 0, alignment = 4, rowLength = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
  // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
  // and leave the vector unwritten.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // The vector holds tightly packed rows. With alignment 8, rows of 3 pixels would start 16 bytes
  // apart instead of 12, and the later ones would run past its end.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.Get());
  // Earlier errors belong to whoever raised them, not to the readback.
  const std::vector<std::string> pending = TakeGLErrors();
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // llvmpipe maps the texture to read it: a map that fails leaves the
  // bytes unwritten, and only the error tells.
  const std::vector<std::string> errors = TakeGLErrors();
  glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  if (!errors.empty()) {
    if (error)
      *error = "host framebuffer: reading back " + std::to_string(w) + "x" + std::to_string(h) +
               " pixels failed: " + errors.front();
    return {};
  }
  return pixels;
}

// Without a framebuffer the size is 0x0, which the other overload refuses.
std::vector<uint8_t> HostFramebuffer::ReadPixels(std::string* error) const {
  return ReadPixels(0, 0, static_cast<int>(width), static_cast<int>(height), error);
}

}  // namespace fxhost
