// A headless OpenGL 4.1 core context: Mesa's surfaceless EGL platform on
// Linux (HeadlessGL.cpp), a hidden window's WGL context on Windows
// (HeadlessGLWin32.cpp). Draw into framebuffer objects: there is no default
// framebuffer on EGL, and the hidden window's is never shown. Several may
// live at once, each its own context sharing no objects with the others;
// destroying one leaves the others and the current context of another alone.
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
  void* display = nullptr;  // EGLDisplay; the window's HDC on Windows
  void* context = nullptr;  // EGLContext or HGLRC
  [[maybe_unused]] void* window = nullptr;  // HWND on Windows
};

}  // namespace fxhost
