// Move-only owners of GL names. Each deletes what it owns exactly once; an
// empty owner makes no GL call, so objects that never saw a context can be
// destroyed anywhere.
#pragma once
#include <utility>

#include "ffgl/FFGLLoader.h"

namespace ffglex {

template <void (*Delete)(GLuint)>
class GLName {
 public:
  GLName() = default;
  explicit GLName(GLuint adopted) : name(adopted) {}
  ~GLName() { Reset(); }
  GLName(GLName&& other) noexcept : name(other.Release()) {}
  GLName& operator=(GLName&& other) noexcept {
    if (this != &other) {
      Reset();
      name = other.Release();
    }
    return *this;
  }
  GLName(const GLName&) = delete;
  GLName& operator=(const GLName&) = delete;

  GLuint Get() const { return name; }
  explicit operator bool() const { return name != 0; }
  // Deletes the owned name, if any.
  void Reset() {
    if (name) Delete(name);
    name = 0;
  }
  // Gives up ownership without deleting.
  GLuint Release() { return std::exchange(name, 0u); }

 private:
  GLuint name = 0;
};

namespace detail {
inline void DeleteTexture(GLuint n) { glDeleteTextures(1, &n); }
inline void DeleteFramebuffer(GLuint n) { glDeleteFramebuffers(1, &n); }
inline void DeleteBuffer(GLuint n) { glDeleteBuffers(1, &n); }
inline void DeleteVertexArray(GLuint n) { glDeleteVertexArrays(1, &n); }
inline void DeleteQuery(GLuint n) { glDeleteQueries(1, &n); }
inline void DeleteSampler(GLuint n) { glDeleteSamplers(1, &n); }
}  // namespace detail

using GLTexture = GLName<detail::DeleteTexture>;
using GLFramebuffer = GLName<detail::DeleteFramebuffer>;
using GLBuffer = GLName<detail::DeleteBuffer>;
using GLVertexArray = GLName<detail::DeleteVertexArray>;
using GLQuery = GLName<detail::DeleteQuery>;
using GLSampler = GLName<detail::DeleteSampler>;

namespace detail {
// One new name from a glGen* entry point, owned.
template <typename Owner, typename Generate>
Owner Generated(Generate generate) {
  GLuint n = 0;
  generate(1, &n);
  return Owner(n);
}
}  // namespace detail

inline GLTexture MakeTexture() { return detail::Generated<GLTexture>(glGenTextures); }
inline GLFramebuffer MakeFramebuffer() {
  return detail::Generated<GLFramebuffer>(glGenFramebuffers);
}
inline GLBuffer MakeBuffer() { return detail::Generated<GLBuffer>(glGenBuffers); }
inline GLVertexArray MakeVertexArray() {
  return detail::Generated<GLVertexArray>(glGenVertexArrays);
}
inline GLQuery MakeQuery() { return detail::Generated<GLQuery>(glGenQueries); }
inline GLSampler MakeSampler() { return detail::Generated<GLSampler>(glGenSamplers); }

}  // namespace ffglex
