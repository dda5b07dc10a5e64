/*
 * Saves, changes and restores GL bindings, using a per-thread shadow in place of GL queries while
 * a frame runs. FrameBindings fills the shadow and publishes it through g_frame; each scope then
 * takes its previous value from there and writes back both GL and the shadow. The shadow is right
 * only if bindings change through these scopes and the scopes end in reverse order, before their
 * frame does.
 */
#include "ffgl/FFGLScopedBindings.h"

#include <algorithm>

namespace ffglex {

namespace {
// GL contexts are current per thread, and so is the frame being drawn.
thread_local BindingShadow* g_frame = nullptr;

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
// every channel written); only what differs between the two is touched.
void SetWriteState(const WriteState& host, bool own) {
  // Scissor is touched only if the host had it on, since otherwise both states have it off; the
  // colour mask follows the same rule.
  if (host.scissorTest) own ? glDisable(GL_SCISSOR_TEST) : glEnable(GL_SCISSOR_TEST);
  if (!host.AllColoursWritten()) {
    if (own)
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    else
      glColorMask(host.colorMask[0], host.colorMask[1], host.colorMask[2], host.colorMask[3]);
  }
}

// In a frame: the write state that drawing into `framebuffer` needs.
void WriteStateFor(BindingShadow& frame, GLint framebuffer) {
  // If the frame began with framebuffer 5, binding 8 selects the plugin's state, going on to 9
  // changes nothing, and returning to 5 brings back the host's.
  const bool own = framebuffer != frame.hostFramebuffer;
  if (own == frame.ownWriteState) return;
  SetWriteState(frame.host, own);
  frame.ownWriteState = own;
}

}  // namespace

FrameBindings::FrameBindings() : outer(g_frame) {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &current.drawFramebuffer);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &current.vertexArray);
  glGetIntegerv(GL_VIEWPORT, current.viewport);
  current.host = ReadWriteState();
  // In a nested frame this is whatever the outer frame had bound, so the inner effect treats the
  // outer one's target as its host framebuffer.
  current.hostFramebuffer = current.drawFramebuffer;
  if (current.host.blend) glDisable(GL_BLEND);
  g_frame = &current;
}

FrameBindings::~FrameBindings() {
  // Every scope has ended, so the host's framebuffer and write state are back.
  if (current.host.blend) glEnable(GL_BLEND);
  g_frame = outer;
}

ScopedVAOBinding::ScopedVAOBinding(GLuint vao) {
  if (BindingShadow* frame = g_frame) {
    // The old value must be taken before the shadow is overwritten, as it is the only record of
    // what to restore.
    previous = frame->vertexArray;
    frame->vertexArray = static_cast<GLint>(vao);
  } else {
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
  }
  glBindVertexArray(vao);
}

ScopedVAOBinding::~ScopedVAOBinding() {
  glBindVertexArray(static_cast<GLuint>(previous));
  if (BindingShadow* frame = g_frame) frame->vertexArray = previous;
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
  // The state has to be read before blending, scissor and mask are changed below, or the
  // destructor would restore the plugin's settings.
  found = ReadWriteState();
  if (found.blend) glDisable(GL_BLEND);
  SetWriteState(found, /*own=*/true);
}

ScopedFBOBinding::~ScopedFBOBinding() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  // The choice made at construction decides the way back: found is filled only outside a frame,
  // while inside one the shadow tells whether the write state must switch.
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
  // The shadow follows GL on the way out too, so the next scope in this frame saves the right
  // viewport.
  if (BindingShadow* frame = g_frame) Copy(previous, frame->viewport);
}

}  // namespace ffglex
