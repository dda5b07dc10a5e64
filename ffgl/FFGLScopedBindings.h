// Scoped GL bindings. Host state that a host may keep bound or set (the draw
// framebuffer, viewport, vertex array, program, the pixel-unpack buffer, and
// the blending, scissor and colour mask it writes its framebuffer with) is
// put back as it was found; textures, the samplers on the units and the
// active unit go back to the defaults the host hands over.
// Targets are cleared with glClearBufferfv, so the clear colour is never
// changed, and only the draw framebuffer binding is ever changed: nothing
// reads from a framebuffer.
//
// What the plugin computes must not depend on what the host leaves set: its
// own targets are always drawn with blending and the scissor test off and
// every colour channel of every draw buffer written, and read through no
// sampler object. The host's framebuffer is drawn without blending (the
// output replaces what is there), within the host's scissor box and colour
// mask, which say what of its framebuffer the host lets be written. The
// targets have no depth or stencil attachment, so depth and stencil state
// cannot change them.
//
// The write state is read once per frame, from draw buffer 0 (each indexed
// query would be one more per frame): it is taken as the host's for every
// draw buffer, and every draw buffer has it again when the frame ends.
// Face culling and the polygon mode are the host's to hand over off and
// filled, as the protocol says; they are not read, so one left set reaches
// the plugin's targets too.
//
// Inside a frame (a FrameBindings on the stack of this thread) the scopes ask
// GL nothing: the host's state was read once when the frame began, and the
// frame keeps a shadow of what is bound now, updated by every scope on the
// way in and on the way out. Outside a frame (instantiation, resizes) each
// scope reads what it must restore from GL.
#pragma once
#include "ffgl/FFGLLoader.h"

namespace ffglex {

// How the host left writing to framebuffers: what the plugin's own targets
// must not inherit.
struct WriteState {
  GLboolean blend = GL_FALSE;
  GLboolean scissorTest = GL_FALSE;
  GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};

  bool AllColoursWritten() const {
    return colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3];
  }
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
  // Every draw buffer writes every channel: set on the first entry into the
  // plugin's write state, kept until the host's colour mask comes back.
  bool everyChannelWritten = false;
};

// The shadow of the frame running on this thread, or null between frames.
BindingShadow* CurrentFrameBindings();

// Marks one frame: reads the host's bindings and write state from GL (six
// queries), turns blending off for the frame on every draw buffer, unbinds
// any sampler object from the units the plugin uses, and makes the shadow the
// one the scopes use until the end of the scope, when blending is put back.
// Frames nest (an effect rendering another inside its frame): the inner one
// reads GL again and the outer shadow returns when it ends.
class FrameBindings {
 public:
  FrameBindings();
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
