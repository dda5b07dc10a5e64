// Scoped GL bindings. Host state that a host may keep bound (framebuffers,
// viewport, vertex array, array buffer, the depth test's switch) is put back
// as it was found; program, textures and the active unit go back to the
// defaults the host hands over. Targets are cleared with glClearBufferfv, so
// the clear colour is never changed.
//
// Inside a frame (a FrameBindings on the stack of this thread) the scopes ask
// GL nothing: the host's bindings were read once when the frame began, and
// the frame keeps a shadow of what is bound now, updated by every scope on
// the way in and on the way out. Outside a frame (instantiation, resizes) each
// scope reads what it must restore from GL, as before.
#pragma once
#include "ffgl/FFGLLoader.h"

namespace ffglex {

// What a frame may change of the host's bindings; every value is the one
// bound now, while the frame runs.
struct BindingShadow {
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  GLint vertexArray = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  GLboolean depthTest = GL_FALSE;
};

// The shadow of the frame running on this thread, or null between frames.
BindingShadow* CurrentFrameBindings();

// Marks one frame: reads the host's bindings from GL (five queries) and makes
// them the shadow the scopes use until the end of the scope. Frames nest (an
// effect rendering another inside its frame): the inner one reads GL again
// and the outer shadow returns when it ends.
class FrameBindings {
 public:
  FrameBindings();
  ~FrameBindings();
  FrameBindings(const FrameBindings&) = delete;
  FrameBindings& operator=(const FrameBindings&) = delete;

  const BindingShadow& Host() const { return host; }

 private:
  BindingShadow host;     // as the host handed it over
  BindingShadow current;  // as bound now
  BindingShadow* outer;
};

class ScopedShaderBinding {
 public:
  explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
  ~ScopedShaderBinding() { glUseProgram(0); }
  ScopedShaderBinding(const ScopedShaderBinding&) = delete;
  ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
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

class ScopedVAOBinding {
 public:
  explicit ScopedVAOBinding(GLuint vao);
  ~ScopedVAOBinding();
  ScopedVAOBinding(const ScopedVAOBinding&) = delete;
  ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;

 private:
  GLint previous = 0;
};

// Binds a framebuffer for drawing and reading; both earlier bindings return
// at the end of the scope.
class ScopedFBOBinding {
 public:
  explicit ScopedFBOBinding(GLuint framebuffer);
  ~ScopedFBOBinding();
  ScopedFBOBinding(const ScopedFBOBinding&) = delete;
  ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

 private:
  GLint previousDraw = 0;
  GLint previousRead = 0;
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

// Turns the depth test on for the scope, with the depth function and mask the
// host hands over (less, writes on).
class ScopedDepthTest {
 public:
  ScopedDepthTest();
  ~ScopedDepthTest();
  ScopedDepthTest(const ScopedDepthTest&) = delete;
  ScopedDepthTest& operator=(const ScopedDepthTest&) = delete;

 private:
  GLboolean previous = GL_FALSE;
};

}  // namespace ffglex
