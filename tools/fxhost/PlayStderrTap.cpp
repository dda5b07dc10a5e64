/*
 * Puts a pipe in place of descriptor 2 and runs a thread that copies what arrives to the saved
 * original, remembering the latest complete line with the prefix. The mutex guards only that line,
 * which LastLine copies out. Stop depends on its order: restore, join, then close.
 */
#include "tools/fxhost/PlayStderrTap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace fxhost {

bool StderrTap::Start(const std::string& linePrefix) {
  prefix = linePrefix;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  std::fflush(stderr);
  savedFd = dup(2);
  if (savedFd < 0 || dup2(ends[1], 2) < 0) {
    close(ends[0]);
    close(ends[1]);
    if (savedFd >= 0) close(savedFd);
    savedFd = -1;
    return false;
  }
  // Descriptor 2 is now this process's only write end, so restoring it can end the reader's loop.
  close(ends[1]);
  readFd = ends[0];
  reader = std::thread(&StderrTap::Read, this);
  return true;
}

void StderrTap::Stop() {
  if (savedFd < 0) return;
  std::fflush(stderr);
  // Standard error back on its own: the pipe's last writer closes, the reader
  // sees the end.
  dup2(savedFd, 2);
  // The reader still uses savedFd and readFd until it returns, so both stay open until after the
  // join.
  if (reader.joinable()) reader.join();
  close(savedFd);
  savedFd = -1;
  close(readFd);
  readFd = -1;
}

std::string StderrTap::LastLine() {
  std::lock_guard<std::mutex> lock(mutex);
  return lastLine;
}

void StderrTap::Read() {
  std::string line;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(readFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ssize_t written = 0;
    while (written < n) {
      const ssize_t w = write(savedFd, buffer + written,
                              static_cast<size_t>(n - written));
      if (w <= 0) break;
      written += w;
    }
    // A line may span several reads; `line` carries the unfinished part over.
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        line += buffer[i];
        continue;
      }
      if (line.compare(0, prefix.size(), prefix) == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        lastLine = line;
      }
      line.clear();
    }
  }
}

}  // namespace fxhost
