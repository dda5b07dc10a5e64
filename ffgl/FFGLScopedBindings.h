// Scoped GL bindings. Host state that a host may keep bound or set (the draw
// framebuffer, viewport, vertex array, program, the pixel-unpack buffer, the
// sampler objects on the units, and the blending, scissor and colour masks it
// writes its framebuffers with) is put back as it was found; textures and the
// active unit go back to the defaults the host hands over.
// Targets are cleared with glClearBufferfv, so the clear colour is never
// changed, and only the draw framebuffer binding is ever changed: nothing
// reads from a framebuffer.
//
// What the plugin computes must not depend on what the host leaves set: its
// own targets are always drawn with blending and the scissor test off and
// every colour channel of both draw buffers it writes (0 and 1) written, and
// every texture is read through the plugin's own sampler object, so neither
// the host's samplers nor the parameters the host set on its input texture
// change a read. The host's framebuffer is drawn without blending (the output
// replaces what is there), within the host's scissor box and colour mask,
// which say what of its framebuffer the host lets be written. For the whole
// frame, face culling, rasterizer discard and the logic op are off and
// polygons are filled: left set by a host, they would drop or outline the
// plugin's quads, in its targets and in the output alike. The targets have no
// depth or stencil attachment, so depth and stencil state cannot change them.
//
// The write state is read once per frame for draw buffers 0 and 1, the only
// ones the plugin draws through; blending and colour masks of the draw
// buffers after them are never touched.
//
// Inside a frame (a FrameBindings on the stack of this thread) the scopes ask
// GL nothing: the host's state was read once when the frame began, and the
// frame keeps a shadow of what is bound now, updated by every scope on the
// way in and on the way out. Outside a frame (instantiation, resizes) each
// scope reads what it must restore from GL.
#pragma once
#include "ffgl/FFGLLoader.h"

namespace ffglex {

// The draw buffers the plugin writes: 0, and 1 where one draw fills two
// targets.
constexpr GLuint kWrittenDrawBuffers = 2;
// The texture units the plugin's programs read (0 to 15).
constexpr GLuint kPluginUnits = 16;

// How the host left writing to framebuffers, per draw buffer the plugin
// writes: what the plugin's own targets must not inherit.
struct WriteState {
  GLboolean blend[kWrittenDrawBuffers] = {GL_FALSE, GL_FALSE};
  GLboolean scissorTest = GL_FALSE;
  GLboolean colorMask[kWrittenDrawBuffers][4] = {{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE},
                                                 {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}};

  bool AllColoursWritten(GLuint buffer) const {
    const GLboolean* m = colorMask[buffer];
    return m[0] && m[1] && m[2] && m[3];
  }
};

// Rasterisation state the protocol hands over at its defaults, which the
// plugin's quads need there: read once per frame, set for the frame and put
// back at its end.
struct RasterState {
  GLboolean cullFace = GL_FALSE;
  GLint polygonMode = GL_FILL;
  GLboolean rasterizerDiscard = GL_FALSE;
  GLboolean logicOp = GL_FALSE;
};

// What a frame may change of the host's bindings; every value is the one
// bound now, while the frame runs.
struct BindingShadow {
  GLint drawFramebuffer = 0;
  GLint vertexArray = 0;
  GLint program = 0;  // the protocol hands over none

  GLint viewport[4] = {0, 0, 0, 0};
  GLint hostFramebuffer = 0;  // the draw framebuffer the frame began with
  WriteState host;            // as the host left it
  bool ownWriteState = false;  // the plugin's write state is set now
  RasterState raster;          // as the host left it
  GLint samplers[kPluginUnits] = {};  // the host's sampler objects, per unit
};

// The shadow of the frame running on this thread, or null between frames.
BindingShadow* CurrentFrameBindings();

// Marks one frame: reads the host's bindings, write state, rasterisation state
// and sampler objects from GL (12 queries and one per unit), turns blending
// off for the frame on the draw buffers the plugin writes and the
// rasterisation state to its defaults, binds `sampler` (the plugin's own; 0
// for none) on every unit the plugin uses, and makes the shadow the one the
// scopes use until the end of the scope, when all of it is put back. Frames
// nest (an effect rendering another inside its frame): the inner one reads GL
// again and the outer shadow returns when it ends.
class FrameBindings {
 public:
  explicit FrameBindings(GLuint sampler = 0);
  ~FrameBindings();
  FrameBindings(const FrameBindings&) = delete;
  FrameBindings& operator=(const FrameBindings&) = delete;

 private:
  BindingShadow current;  // as bound now
  BindingShadow* outer;
};

// Uses a program; the one in use before comes back at the end of the scope:
// outside a frame the one GL reports, inside a frame the one the shadow holds,
// which starts at none (the protocol hands over no program in use), not
// whatever the host left bound.
class ScopedShaderBinding {
 public:
  explicit ScopedShaderBinding(GLuint program);
  ~ScopedShaderBinding();
  ScopedShaderBinding(const ScopedShaderBinding&) = delete;
  ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;

 private:
  GLint previous = 0;
};

// Selects a texture unit for the scope; unit 0 is active again afterwards.
class ScopedSamplerActivation {
 public:
  explicit ScopedSamplerActivation(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
  ~ScopedSamplerActivation() { glActiveTexture(GL_TEXTURE0); }
  ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
  ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;
};

// Binds a texture on the active unit; the unit is left with nothing bound.
class ScopedTextureBinding {
 public:
  ScopedTextureBinding(GLenum textureTarget, GLuint texture) : target(textureTarget) {
    glBindTexture(target, texture);
  }
  ~ScopedTextureBinding() { glBindTexture(target, 0); }
  ScopedTextureBinding(const ScopedTextureBinding&) = delete;
  ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

 private:
  GLenum target;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
 public:
  explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture) {}
};

// Binds a buffer, restoring whatever the host had bound to that target. Only
// set-up code binds buffers, so this one always asks GL.
class ScopedVBOBinding {
 public:
  explicit ScopedVBOBinding(GLuint buffer) {
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
  }
  ~ScopedVBOBinding() { glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous)); }
  ScopedVBOBinding(const ScopedVBOBinding&) = delete;
  ScopedVBOBinding& operator=(const ScopedVBOBinding&) = delete;

 private:
  GLint previous = 0;
};

// Unbinds the pixel-unpack buffer for a texture allocation, which would
// otherwise read the texels from it; the host's comes back at the end. Only
// allocations use it, so it always asks GL.
class ScopedUnpackBufferRelease {
 public:
  ScopedUnpackBufferRelease();
  ~ScopedUnpackBufferRelease();
  ScopedUnpackBufferRelease(const ScopedUnpackBufferRelease&) = delete;
  ScopedUnpackBufferRelease& operator=(const ScopedUnpackBufferRelease&) = delete;

 private:
  GLint previous = 0;
};

class ScopedVAOBinding {
 public:
  explicit ScopedVAOBinding(GLuint vao);
  ~ScopedVAOBinding();
  ScopedVAOBinding(const ScopedVAOBinding&) = delete;
  ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;

 private:
  GLint previous = 0;
};

// Binds a framebuffer for drawing; the earlier binding returns at the end of
// the scope. Any framebuffer but the host's is written with the plugin's
// write state (scissor off, every channel), the host's with the host's.
class ScopedFBOBinding {
 public:
  explicit ScopedFBOBinding(GLuint framebuffer);
  ~ScopedFBOBinding();
  ScopedFBOBinding(const ScopedFBOBinding&) = delete;
  ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

 private:
  GLint previousDraw = 0;
  // Outside a frame: the write state found, put back at the end.
  bool outsideFrame = false;
  WriteState found;
};

class ScopedViewport {
 public:
  ScopedViewport(GLint x, GLint y, GLsizei w, GLsizei h);
  ~ScopedViewport();
  ScopedViewport(const ScopedViewport&) = delete;
  ScopedViewport& operator=(const ScopedViewport&) = delete;

 private:
  GLint previous[4] = {0, 0, 0, 0};
};

}  // namespace ffglex
