// One fixed pass: bind the target's framebuffer, set the viewport to the
// target, bind the program and the input textures; at the end of the scope
// everything is undone in reverse order (textures unbound, unit 0 active,
// the program in use before, viewport and framebuffer bindings as they were).
#pragma once
#include <cstdint>

#include "ffgl/FFGLScopedBindings.h"
#include "framework/RenderTarget.h"
#include "framework/SamplerUnits.h"
#include "framework/UniformTable.h"

namespace fx {

// Textures bound for a pass; every unit used is left with nothing bound and
// unit 0 is active again at the end.
class TextureUnits {
 public:
  TextureUnits() = default;
  ~TextureUnits() {
    for (GLuint unit = 0; used != 0; ++unit, used >>= 1) {
      if (used & 1u) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
      }
    }
    glActiveTexture(GL_TEXTURE0);
  }
  TextureUnits(const TextureUnits&) = delete;
  TextureUnits& operator=(const TextureUnits&) = delete;

  // Binds `texture` on `unit` and points the sampler uniform at it.
  void Bind(GLuint unit, GLuint texture, GLint samplerLocation) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    used |= 1u << unit;
    glUniform1i(samplerLocation, static_cast<GLint>(unit));
  }
  // Binds `texture` on the table's unit of a framework sampler in the
  // program of `u`.
  void Bind(const SamplerUnit& sampler, GLuint texture, const UniformTable& u) {
    Bind(sampler.unit, texture, u[sampler.sampler]);
  }

 private:
  uint32_t used = 0;
};

class PassScope {
 public:
  PassScope(const RenderTarget& target, GLuint program)
      : PassScope(target.Framebuffer(), target.Width(), target.Height(), program) {}
  // A framebuffer of the pass's own (several attachments of width x height).
  PassScope(GLuint target, int width, int height, GLuint program)
      : framebuffer(target), viewport(0, 0, width, height), shader(program) {}

 private:
  // Declaration order is the binding order; destruction undoes it in reverse.
  ffglex::ScopedFBOBinding framebuffer;
  ffglex::ScopedViewport viewport;
  ffglex::ScopedShaderBinding shader;

 public:
  TextureUnits textures;  // last, so its units are unbound first
};

}  // namespace fx
