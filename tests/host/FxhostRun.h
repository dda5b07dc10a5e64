// Runs the built fxhost as a user does, through the shell, and keeps what it
// printed on each stream.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// `args` follow the program name; `environment` (e.g. "PATH=/nowhere", or
// "-u DISPLAY") is set for this run only; `wrapper` goes before it all in the
// shell (e.g. "xvfb-run -a", "ulimit -v 3000000;"). The streams go to files
// named after the test and the process, so tests running side by side never
// share them, and are removed once read.
inline RunResult Fxhost(const std::string& args, const std::string& environment = "",
                        const std::string& wrapper = "") {
  namespace fs = std::filesystem;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string stem = "fxhost-" + std::string(test ? test->name() : "run") + "-" +
                           std::to_string(getpid());
  const fs::path outFile = fs::path(QIV_TEST_OUTPUT_DIR) / (stem + ".stdout");
  const fs::path errFile = fs::path(QIV_TEST_OUTPUT_DIR) / (stem + ".stderr");
  fs::remove(outFile);
  fs::remove(errFile);
  const std::string command = (wrapper.empty() ? "" : wrapper + " ") +
                              (environment.empty() ? "" : "env " + environment + " ") +
                              std::string(QIV_FXHOST_PATH) + " " + args + " >" +
                              outFile.string() + " 2>" + errFile.string() + " </dev/null";
  const int status = std::system(command.c_str());
  RunResult run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(outFile), ReadText(errFile)};
  fs::remove(outFile);
  fs::remove(errFile);
  return run;
}

}  // namespace fxhosttest
