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

FrameBindings::FrameBindings() : outer(g_frame) {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &host.drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &host.readFramebuffer);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &host.vertexArray);
  glGetIntegerv(GL_VIEWPORT, host.viewport);
  host.depthTest = glIsEnabled(GL_DEPTH_TEST);
  current = host;
  g_frame = &current;
}

FrameBindings::~FrameBindings() { g_frame = outer; }

ScopedVAOBinding::ScopedVAOBinding(GLuint vao) {
  if (BindingShadow* frame = g_frame) {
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
  if (BindingShadow* frame = g_frame) {
    previousDraw = frame->drawFramebuffer;
    previousRead = frame->readFramebuffer;
    frame->drawFramebuffer = frame->readFramebuffer = static_cast<GLint>(framebuffer);
  } else {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

ScopedFBOBinding::~ScopedFBOBinding() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  if (BindingShadow* frame = g_frame) {
    frame->drawFramebuffer = previousDraw;
    frame->readFramebuffer = previousRead;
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

ScopedDepthTest::ScopedDepthTest() {
  if (BindingShadow* frame = g_frame) {
    previous = frame->depthTest;
    frame->depthTest = GL_TRUE;
  } else {
    previous = glIsEnabled(GL_DEPTH_TEST);
  }
  glEnable(GL_DEPTH_TEST);
}

ScopedDepthTest::~ScopedDepthTest() {
  if (!previous) glDisable(GL_DEPTH_TEST);
  if (BindingShadow* frame = g_frame) frame->depthTest = previous;
}

}  // namespace ffglex
