#include "ffgl/FFGLScopedBindings.h"

#include <algorithm>

namespace ffglex {

namespace {
// GL contexts are current per thread, and so is the frame being drawn.
thread_local BindingShadow* g_frame = nullptr;

// The texture units the plugin's programs read (0 to 15).
constexpr GLuint kPluginUnits = 16;

template <typename T, size_t N>
void Copy(const T (&from)[N], T (&to)[N]) {
  std::copy(from, from + N, to);
}
}  // namespace

BindingShadow* CurrentFrameBindings() { return g_frame; }

namespace {

WriteState ReadWriteState() {
  WriteState w;
  w.blend = glIsEnabled(GL_BLEND);
  w.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
  glGetBooleanv(GL_COLOR_WRITEMASK, w.colorMask);
  return w;
}

// Switches between the host's write state and the plugin's (scissor off,
// every channel written); only what differs between the two is touched. A
// colour mask set here is every draw buffer's.
void SetWriteState(const WriteState& host, bool own) {
  if (host.scissorTest) own ? glDisable(GL_SCISSOR_TEST) : glEnable(GL_SCISSOR_TEST);
  if (!host.AllColoursWritten()) {
    if (own)
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    else
      glColorMask(host.colorMask[0], host.colorMask[1], host.colorMask[2], host.colorMask[3]);
  }
}

// In a frame: the write state that drawing into `framebuffer` needs. Draw
// buffers other than 0 may hold a colour mask of the host's that draw buffer
// 0 does not show: the first entry into the plugin's state opens every one.
void WriteStateFor(BindingShadow& frame, GLint framebuffer) {
  const bool own = framebuffer != frame.hostFramebuffer;
  if (own == frame.ownWriteState) return;
  SetWriteState(frame.host, own);
  frame.ownWriteState = own;
  if (own && !frame.everyChannelWritten) {
    if (frame.host.AllColoursWritten()) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    frame.everyChannelWritten = true;
  } else if (!own && !frame.host.AllColoursWritten()) {
    frame.everyChannelWritten = false;
  }
}

// Sampler objects override the filtering and wrapping of the textures the
// plugin binds; the units it uses are read through none.
void UnbindSamplers() {
  if (glBindSamplers) {
    glBindSamplers(0, static_cast<GLsizei>(kPluginUnits), nullptr);
    return;
  }
  for (GLuint unit = 0; unit < kPluginUnits; ++unit) glBindSampler(unit, 0);
}

}  // namespace

FrameBindings::FrameBindings() : outer(g_frame) {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &current.drawFramebuffer);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &current.vertexArray);
  glGetIntegerv(GL_VIEWPORT, current.viewport);
  current.host = ReadWriteState();
  current.hostFramebuffer = current.drawFramebuffer;
  // Unconditionally: draw buffer 0 may not show a blend another has on.
  glDisable(GL_BLEND);
  UnbindSamplers();
  g_frame = &current;
}

FrameBindings::~FrameBindings() {
  // Every scope has ended, so the host's framebuffer and write state are back.
  if (current.host.blend) glEnable(GL_BLEND);
  g_frame = outer;
}

namespace {

// What a binding of the shadow's `slot` replaces: in a frame the shadow
// knows, outside one GL is asked (`query`).
GLint Replace(GLint BindingShadow::*slot, GLenum query, GLuint now) {
  GLint previous = 0;
  if (BindingShadow* frame = g_frame) {
    previous = frame->*slot;
    frame->*slot = static_cast<GLint>(now);
  } else {
    glGetIntegerv(query, &previous);
  }
  return previous;
}

void PutBack(GLint BindingShadow::*slot, GLint previous) {
  if (BindingShadow* frame = g_frame) frame->*slot = previous;
}

}  // namespace

ScopedShaderBinding::ScopedShaderBinding(GLuint program)
    : previous(Replace(&BindingShadow::program, GL_CURRENT_PROGRAM, program)) {
  glUseProgram(program);
}

ScopedShaderBinding::~ScopedShaderBinding() {
  glUseProgram(static_cast<GLuint>(previous));
  PutBack(&BindingShadow::program, previous);
}

ScopedUnpackBufferRelease::ScopedUnpackBufferRelease() {
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &previous);
  if (previous != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

ScopedUnpackBufferRelease::~ScopedUnpackBufferRelease() {
  if (previous != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(previous));
}

ScopedVAOBinding::ScopedVAOBinding(GLuint vao)
    : previous(Replace(&BindingShadow::vertexArray, GL_VERTEX_ARRAY_BINDING, vao)) {
  glBindVertexArray(vao);
}

ScopedVAOBinding::~ScopedVAOBinding() {
  glBindVertexArray(static_cast<GLuint>(previous));
  PutBack(&BindingShadow::vertexArray, previous);
}

ScopedFBOBinding::ScopedFBOBinding(GLuint framebuffer) {
  const GLint name = static_cast<GLint>(framebuffer);
  if (BindingShadow* frame = g_frame) {
    previousDraw = frame->drawFramebuffer;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    frame->drawFramebuffer = name;
    WriteStateFor(*frame, name);
    return;
  }
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  outsideFrame = true;
  found = ReadWriteState();
  if (found.blend) glDisable(GL_BLEND);
  SetWriteState(found, /*own=*/true);
}

ScopedFBOBinding::~ScopedFBOBinding() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  if (outsideFrame) {
    SetWriteState(found, /*own=*/false);
    if (found.blend) glEnable(GL_BLEND);
  } else if (BindingShadow* frame = g_frame) {
    frame->drawFramebuffer = previousDraw;
    WriteStateFor(*frame, previousDraw);
  }
}

ScopedViewport::ScopedViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (BindingShadow* frame = g_frame) {
    Copy(frame->viewport, previous);
    const GLint now[4] = {x, y, w, h};
    Copy(now, frame->viewport);
  } else {
    glGetIntegerv(GL_VIEWPORT, previous);
  }
  glViewport(x, y, w, h);
}

ScopedViewport::~ScopedViewport() {
  glViewport(previous[0], previous[1], previous[2], previous[3]);
  if (BindingShadow* frame = g_frame) Copy(previous, frame->viewport);
}

}  // namespace ffglex
