// Runs the built fxhost as a user does, through the shell, and keeps what it
// printed on each stream.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fxhosttest {

struct RunResult {
  int exitCode;
  std::string stdoutText;
  std::string stderrText;
};

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `args` follow the program name; `environment` (e.g. "PATH=/nowhere") is
// set for this run only.
inline RunResult Fxhost(const std::string& args, const std::string& environment = "") {
  namespace fs = std::filesystem;
  const fs::path outFile = fs::path(QIV_TEST_OUTPUT_DIR) / "fxhost-stdout.txt";
  const fs::path errFile = fs::path(QIV_TEST_OUTPUT_DIR) / "fxhost-stderr.txt";
  const std::string command = (environment.empty() ? "" : "env " + environment + " ") +
                              std::string(QIV_FXHOST_PATH) + " " + args + " >" +
                              outFile.string() + " 2>" + errFile.string();
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(outFile), ReadText(errFile)};
}

}  // namespace fxhosttest
