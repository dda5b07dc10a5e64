#include <EGL/egl.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/Platform.h"

namespace platform {

void* CurrentGLContext() {
  // Hosts on Linux run either EGL or GLX. EGL is asked first; libGL is only
  // consulted when no EGL context is current.
  EGLContext egl = eglGetCurrentContext();
  if (egl != EGL_NO_CONTEXT) return egl;
  using GetCurrent = void* (*)();
  static GetCurrent glx =
      reinterpret_cast<GetCurrent>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
  return glx ? glx() : nullptr;
}

void DebugOutput(const char*) {}

bool PathExists(const std::string& utf8Path) {
  struct stat st;
  return ::stat(utf8Path.c_str(), &st) == 0;
}

FILE* OpenFile(const std::string& utf8Path, const char* mode) {
  return std::fopen(utf8Path.c_str(), mode);
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

char PathSeparator() { return '/'; }

std::string DocumentsFolder() {
  // Desktop sessions export the XDG user folders to the environment only
  // sometimes; without it the conventional folder under home is used.
  std::string folder;
  if (GetEnv("XDG_DOCUMENTS_DIR", &folder) && !folder.empty()) return folder;
  if (GetEnv("HOME", &folder) && !folder.empty()) return folder + "/Documents";
  return std::string();
}

}  // namespace platform
