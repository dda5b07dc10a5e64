#include <windows.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/Platform.h"

namespace platform {

namespace {

// Paths are put together as UTF-8, but environment values arrive in the
// process's ANSI code page; text that is not valid UTF-8 is read as ANSI so
// that such a path still names the right folder.
std::wstring ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  UINT codePage = CP_UTF8;
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) {
    codePage = CP_ACP;
    length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
  }
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(), size,
                      &wide[0], length);
  return wide;
}

std::string ToUtf8(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], length, nullptr, nullptr);
  text.resize(static_cast<size_t>(length - 1));  // the terminating NUL
  return text;
}

// SHGetFolderPathW from shell32; looked up at run time so that the module
// does not pull shell32 in at load.
using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
constexpr int kPersonalFolder = 5;       // CSIDL_PERSONAL: the user's documents
constexpr DWORD kCurrentFolderPath = 0;  // SHGFP_TYPE_CURRENT

GetFolderPathW LookUpGetFolderPath() {
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return nullptr;
  return reinterpret_cast<GetFolderPathW>(
      reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
}

}  // namespace

void* CurrentGLContext() { return wglGetCurrentContext(); }

void DebugOutput(const char* text) { OutputDebugStringA(text); }

bool PathExists(const std::string& utf8Path) {
  std::wstring wide = ToWide(utf8Path);
  // The C run-time's stat fails on a folder named with a trailing separator
  // ("C:\Docs\QivFX\"), which Windows itself accepts; a drive root ("C:\")
  // keeps its own.
  while (wide.size() > 1 && (wide.back() == L'\\' || wide.back() == L'/') &&
         wide[wide.size() - 2] != L':')
    wide.pop_back();
  if (wide.empty()) return false;
  struct _stat64 st;
  return _wstat64(wide.c_str(), &st) == 0;
}

FILE* OpenFile(const std::string& utf8Path, const char* mode) {
  const std::wstring wide = ToWide(utf8Path);
  const std::wstring wideMode = ToWide(mode);
  if (wide.empty() || wideMode.empty()) return nullptr;
  return _wfopen(wide.c_str(), wideMode.c_str());
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

char PathSeparator() { return '\\'; }

std::string DocumentsFolder() {
  static const GetFolderPathW getFolderPath = LookUpGetFolderPath();
  if (!getFolderPath) return std::string();
  wchar_t path[MAX_PATH] = {};
  if (FAILED(getFolderPath(nullptr, kPersonalFolder, nullptr, kCurrentFolderPath, path)))
    return std::string();
  return ToUtf8(path);
}

}  // namespace platform
