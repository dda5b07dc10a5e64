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
  for (GLuint b = 0; b < kWrittenDrawBuffers; ++b) {
    w.blend[b] = glIsEnabledi(GL_BLEND, b);
    glGetBooleani_v(GL_COLOR_WRITEMASK, b, w.colorMask[b]);
  }
  w.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
  return w;
}

// Switches between the host's write state and the plugin's (scissor off,
// every channel of both draw buffers written); only what differs between the
// two is touched.
void SetWriteState(const WriteState& host, bool own) {
  if (host.scissorTest) own ? glDisable(GL_SCISSOR_TEST) : glEnable(GL_SCISSOR_TEST);
  for (GLuint b = 0; b < kWrittenDrawBuffers; ++b) {
    if (host.AllColoursWritten(b)) continue;
    const GLboolean* m = host.colorMask[b];
    if (own)
      glColorMaski(b, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    else
      glColorMaski(b, m[0], m[1], m[2], m[3]);
  }
}

// Blending on the draw buffers the plugin writes: off while it draws (`off`),
// the host's again afterwards.
void SetBlend(const WriteState& host, bool off) {
  for (GLuint b = 0; b < kWrittenDrawBuffers; ++b)
    if (host.blend[b]) off ? glDisablei(GL_BLEND, b) : glEnablei(GL_BLEND, b);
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

RasterState ReadRasterState() {
  RasterState r;
  r.cullFace = glIsEnabled(GL_CULL_FACE);
  // Core profiles keep one mode for both faces; some drivers answer two values.
  GLint modes[2] = {GL_FILL, GL_FILL};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  r.polygonMode = modes[0];
  r.rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD);
  r.logicOp = glIsEnabled(GL_COLOR_LOGIC_OP);
  return r;
}

void Toggle(GLenum capability, GLboolean hostOn, bool own) {
  if (hostOn) own ? glDisable(capability) : glEnable(capability);
}

// The plugin's rasterisation state (`own`: no culling, filled polygons, no
// discard, no logic op) or the host's again; only what differs is touched.
void SetRasterState(const RasterState& host, bool own) {
  Toggle(GL_CULL_FACE, host.cullFace, own);
  Toggle(GL_RASTERIZER_DISCARD, host.rasterizerDiscard, own);
  Toggle(GL_COLOR_LOGIC_OP, host.logicOp, own);
  if (host.polygonMode != GL_FILL)
    glPolygonMode(GL_FRONT_AND_BACK, own ? GL_FILL : static_cast<GLenum>(host.polygonMode));
}

// The sampler objects bound on the units the plugin uses; unit 0 is active
// afterwards.
void ReadSamplers(GLint (&samplers)[kPluginUnits]) {
  for (GLuint unit = 0; unit < kPluginUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
  }
  glActiveTexture(GL_TEXTURE0);
}

void BindSamplers(const GLuint (&samplers)[kPluginUnits]) {
  // A loader may hand out an entry point the driver does not have: ask for
  // the version or the extension that brings it.
  if (GLEW_VERSION_4_4 || GLEW_ARB_multi_bind) {
    glBindSamplers(0, static_cast<GLsizei>(kPluginUnits), samplers);
    return;
  }
  for (GLuint unit = 0; unit < kPluginUnits; ++unit) glBindSampler(unit, samplers[unit]);
}

}  // namespace

FrameBindings::FrameBindings(GLuint sampler) : outer(g_frame) {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &current.drawFramebuffer);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &current.vertexArray);
  glGetIntegerv(GL_VIEWPORT, current.viewport);
  current.host = ReadWriteState();
  current.hostFramebuffer = current.drawFramebuffer;
  current.raster = ReadRasterState();
  ReadSamplers(current.samplers);
  SetBlend(current.host, /*off=*/true);
  SetRasterState(current.raster, /*own=*/true);
  GLuint own[kPluginUnits];
  std::fill(own, own + kPluginUnits, sampler);
  BindSamplers(own);
  g_frame = &current;
}

FrameBindings::~FrameBindings() {
  // Every scope has ended, so the host's framebuffer and write state are back.
  SetBlend(current.host, /*off=*/false);
  SetRasterState(current.raster, /*own=*/false);
  GLuint host[kPluginUnits];
  for (GLuint unit = 0; unit < kPluginUnits; ++unit)
    host[unit] = static_cast<GLuint>(current.samplers[unit]);
  BindSamplers(host);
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
  SetBlend(found, /*off=*/true);
  SetWriteState(found, /*own=*/true);
}

ScopedFBOBinding::~ScopedFBOBinding() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  if (outsideFrame) {
    SetWriteState(found, /*own=*/false);
    SetBlend(found, /*off=*/false);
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
