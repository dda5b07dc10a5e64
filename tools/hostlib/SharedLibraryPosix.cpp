#include <dlfcn.h>

#include "tools/hostlib/SharedLibrary.h"

namespace fxhost {

void* OpenSharedLibrary(const std::string& path, std::string* reason) {
  // dlopen searches the library path for a bare name; a host opens a file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) *reason = dlerror();
  return library;
}

void* SharedLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseSharedLibrary(void* library) { dlclose(library); }

}  // namespace fxhost
