// Scoped GL bindings. Host state that a host may keep bound (framebuffers,
// viewport, vertex array, array buffer) is put back as it was found; program,
// textures and the active unit go back to the defaults the host hands over.
#pragma once
#include "ffgl/FFGLLoader.h"

namespace ffglex {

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

// Binds a buffer, restoring whatever the host had bound to that target.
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
  explicit ScopedVAOBinding(GLuint vao) {
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(vao);
  }
  ~ScopedVAOBinding() { glBindVertexArray(static_cast<GLuint>(previous)); }
  ScopedVAOBinding(const ScopedVAOBinding&) = delete;
  ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;

 private:
  GLint previous = 0;
};

// Binds a framebuffer for drawing and reading; both earlier bindings return
// at the end of the scope.
class ScopedFBOBinding {
 public:
  explicit ScopedFBOBinding(GLuint framebuffer) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  }
  ~ScopedFBOBinding() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  }
  ScopedFBOBinding(const ScopedFBOBinding&) = delete;
  ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

 private:
  GLint previousDraw = 0;
  GLint previousRead = 0;
};

class ScopedViewport {
 public:
  ScopedViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    glGetIntegerv(GL_VIEWPORT, previous);
    glViewport(x, y, w, h);
  }
  ~ScopedViewport() { glViewport(previous[0], previous[1], previous[2], previous[3]); }
  ScopedViewport(const ScopedViewport&) = delete;
  ScopedViewport& operator=(const ScopedViewport&) = delete;

 private:
  GLint previous[4] = {0, 0, 0, 0};
};

}  // namespace ffglex
