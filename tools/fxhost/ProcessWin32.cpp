// Child programs, scratch folders and the environment on Windows.
#include <windows.h>

#include <cstdlib>

#include "tools/fxhost/Process.h"

namespace fxhost {

namespace {

// The quoting that the C run-time's argument parser undoes (the rules
// CommandLineToArgvW documents): backslashes are literal unless they come
// before a quote, where they and the quote are escaped.
void AppendQuoted(const std::string& arg, std::string* line) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    *line += arg;
    return;
  }
  *line += '"';
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line->append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    *line += c;
  }
  line->append(backslashes * 2, '\\');
  *line += '"';
}

}  // namespace

bool HaveProgram(const std::string& name) {
  return SearchPathA(nullptr, name.c_str(), ".exe", 0, nullptr, nullptr) > 0;
}

bool RunProgram(const std::vector<std::string>& args, bool quiet, const std::string& log) {
  if (args.empty()) return false;
  std::string line;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    AppendQuoted(a, &line);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  HANDLE null = INVALID_HANDLE_VALUE;
  if (quiet || !log.empty()) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    null = log.empty() ? CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr)
                       : CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, &inherit,
                                     OPEN_ALWAYS, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
      startup.hStdOutput = null;
      startup.hStdError = null;
    }
  }
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) return false;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

bool MakeTempFolder(const std::string& prefix, std::string* folder) {
  char temp[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof temp, temp);
  if (length == 0 || length > MAX_PATH) return false;
  // Process id and tick count make a clash unlikely; the loop settles the rest.
  const std::string base = std::string(temp) + prefix + "-" + std::to_string(GetCurrentProcessId());
  for (DWORD attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = base + "-" + std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      *folder = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

void SetEnvironment(const char* name, const char* value) {
  // The C run-time keeps its own copy of the environment, which getenv reads;
  // _putenv_s changes it together with the process's. A plugin sees it as
  // long as it shares this process's msvcrt.dll, as mingw builds do.
  _putenv_s(name, value);
}

bool AddressSpaceLeftFor(size_t) { return true; }

// Windows has no per-process address-space limit to keep within.
void ShareOneHeapUnderLimit() {}

}  // namespace fxhost
