// Sends everything written to standard output or standard error (stdio and
// raw descriptor alike) to a temporary file until Finish() hands it back.
// POSIX only: for tests and measuring tools that read what a plugin prints.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

namespace fxhost {

class OutputCapture {
 public:
  // stream: stdout or stderr.
  explicit OutputCapture(FILE* captured) : stream(captured), fd(fileno(captured)) {
    std::fflush(stream);
    file = std::tmpfile();
    saved = dup(fd);
    if (file && saved >= 0) dup2(fileno(file), fd);
  }
  ~OutputCapture() { Finish(); }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  std::string Finish() {
    if (saved < 0) return text;
    std::fflush(stream);
    dup2(saved, fd);
    close(saved);
    saved = -1;
    if (file) {
      std::rewind(file);
      char chunk[512];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
      std::fclose(file);
      file = nullptr;
    }
    return text;
  }

 private:
  FILE* stream;
  int fd;
  FILE* file = nullptr;
  int saved = -1;
  std::string text;
};

}  // namespace fxhost
