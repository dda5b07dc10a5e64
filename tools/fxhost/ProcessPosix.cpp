// Child programs, scratch folders and the environment on POSIX systems.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tools/fxhost/Process.h"

namespace fxhost {

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    // When no colon is left, npos as the length takes the rest of the string, and the loop ends
    // after this last folder.
    const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

bool RunProgram(const std::vector<std::string>& args, bool quiet, const std::string& log) {
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which outlive the child's exec because this call
  // waits for the child.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (quiet || !log.empty()) {
      const int sink = log.empty() ? open("/dev/null", O_WRONLY)
                                   : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (sink >= 0) {
        dup2(sink, 1);
        dup2(sink, 2);
      }
    }
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the parent's exit handlers and buffered output,
    // both copied by fork, and 127 makes the parent report false.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  // A child ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeTempFolder(const std::string& prefix, std::string* folder) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the unique letters over the X's in place, so it needs a writable string and the
  // result is read from it.
  if (ec || !mkdtemp(&pattern[0])) return false;
  *folder = pattern;
  return true;
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

// Tries the reservation and gives it back at once, so the answer holds only until something else
// maps memory.
bool AddressSpaceLeftFor(size_t bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  // A reservation that is never touched counts against the limit like any
  // other mapping, and costs no memory.
  void* reserved =
      mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return false;
  munmap(reserved, bytes);
  return true;
}

void ShareOneHeapUnderLimit() {
#ifdef M_ARENA_MAX
  rlimit limit{};
  // One arena means that threads share the main heap; without a limit the allocator keeps its
  // defaults.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
#endif
}

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

}  // namespace fxhost
