#include <windows.h>

#include "tools/hostlib/SharedLibrary.h"

namespace fxhost {

namespace {

std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace

void* OpenSharedLibrary(const std::string& path, std::string* reason) {
  // Command-line paths arrive in the ANSI code page, the same one the narrow
  // file calls of the rest of fxhost use. The altered search order (which
  // wants a full path) makes DLLs beside the plugin win, as in a host that
  // loads from its plugin folder.
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    *reason = "bad path";
    return nullptr;
  }
  HMODULE library = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) *reason = LastErrorText();
  return library;
}

void* SharedLibrarySymbol(void* library, const char* name) {
  // Through void* rather than straight from FARPROC: -Wcast-function-type.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseSharedLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace fxhost
