// A move-only owner of one GL name of the host's own (texture, framebuffer,
// buffer, vertex array). The host library keeps its GL objects apart from the
// plugin's, so it has its own small owner instead of sharing the plugin's.
#pragma once
#include <GL/glew.h>

#include <utility>

namespace fxhost {

class GLObject {
 public:
  using Deleter = void (*)(GLuint);

  GLObject() = default;
  GLObject(GLuint owned, Deleter deleter) : name(owned), deleteName(deleter) {}
  ~GLObject() { Reset(); }
  GLObject(GLObject&& other) noexcept
      : name(std::exchange(other.name, 0u)), deleteName(other.deleteName) {}
  GLObject& operator=(GLObject&& other) noexcept {
    if (this != &other) {
      Reset();
      name = std::exchange(other.name, 0u);
      deleteName = other.deleteName;
    }
    return *this;
  }
  GLObject(const GLObject&) = delete;
  GLObject& operator=(const GLObject&) = delete;

  GLuint Get() const { return name; }
  explicit operator bool() const { return name != 0; }
  // Deletes the owned name, if any; needs the owning context current.
  void Reset() {
    if (name && deleteName) deleteName(name);
    name = 0;
  }

  static GLObject Texture();
  static GLObject Framebuffer();
  static GLObject Buffer();
  static GLObject VertexArray();

 private:
  GLuint name = 0;
  Deleter deleteName = nullptr;
};

inline GLObject GLObject::Texture() {
  GLuint n = 0;
  glGenTextures(1, &n);
  return GLObject(n, [](GLuint t) { glDeleteTextures(1, &t); });
}
inline GLObject GLObject::Framebuffer() {
  GLuint n = 0;
  glGenFramebuffers(1, &n);
  return GLObject(n, [](GLuint f) { glDeleteFramebuffers(1, &f); });
}
inline GLObject GLObject::Buffer() {
  GLuint n = 0;
  glGenBuffers(1, &n);
  return GLObject(n, [](GLuint b) { glDeleteBuffers(1, &b); });
}
inline GLObject GLObject::VertexArray() {
  GLuint n = 0;
  glGenVertexArrays(1, &n);
  return GLObject(n, [](GLuint v) { glDeleteVertexArrays(1, &v); });
}

}  // namespace fxhost
