// The platform's dynamic-library calls: dlopen on POSIX systems
// (SharedLibraryPosix.cpp), LoadLibrary on Windows (SharedLibraryWin32.cpp).
#pragma once
#include <string>

namespace fxhost {

// Opens the library file at `path`; null on failure, with the system's reason
// in *reason.
void* OpenSharedLibrary(const std::string& path, std::string* reason);
// The address of an exported symbol, or null.
void* SharedLibrarySymbol(void* library, const char* name);
void CloseSharedLibrary(void* library);

}  // namespace fxhost
