// A headless OpenGL 4.1 core context on Mesa's surfaceless EGL platform.
// There is no default framebuffer: draw into framebuffer objects.
#pragma once
#include <string>

namespace fxhost {

class HeadlessGL {
 public:
  HeadlessGL() = default;
  ~HeadlessGL();
  HeadlessGL(const HeadlessGL&) = delete;
  HeadlessGL& operator=(const HeadlessGL&) = delete;

  // Creates the context and makes it current; loads GL entry points.
  bool Create(std::string* error = nullptr);
  bool MakeCurrent();
  void Destroy();
  void* Context() const { return context; }

 private:
  void* display = nullptr;
  void* context = nullptr;
};

}  // namespace fxhost
