// fxhost's process calls on Windows: ffmpeg is started with paths that hold
// blanks, quotes and trailing backslashes, which CreateProcess passes as one
// command line that the child's C run-time splits again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/fxhost/Process.h"

namespace {

std::string SelfPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

std::string Hex(const std::string& text) {
  std::string hex;
  char pair[3];
  for (const unsigned char c : text) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

TEST(RunProgram, ArgumentsArriveUnchanged) {
  const char* const cases[] = {
      "plain",
      "two words",
      "",
      "say \"hi\"",
      "C:\\Program Files\\ffmpeg\\",  // trailing backslash inside quotes
      "a\\\\\"b",                     // backslashes right before a quote
      "tab\there",
      "out\\%05d.png",
  };
  for (const char* arg : cases) {
    EXPECT_TRUE(fxhost::RunProgram({SelfPath(), "--expect-hex", Hex(arg), arg}, true))
        << "argument [" << arg << "]";
  }
}

TEST(RunProgram, ReportsExitStatusAndMissingPrograms) {
  EXPECT_TRUE(fxhost::RunProgram({SelfPath(), "--exit", "0"}, true));
  EXPECT_FALSE(fxhost::RunProgram({SelfPath(), "--exit", "3"}, true));
  EXPECT_FALSE(fxhost::RunProgram({"no-such-program-qiv"}, true));
  EXPECT_TRUE(fxhost::HaveProgram("cmd"));
  EXPECT_FALSE(fxhost::HaveProgram("no-such-program-qiv"));
}

TEST(MakeTempFolder, MakesDistinctEmptyFolders) {
  std::string first, second;
  ASSERT_TRUE(fxhost::MakeTempFolder("windows-test", &first));
  ASSERT_TRUE(fxhost::MakeTempFolder("windows-test", &second));
  EXPECT_NE(first, second);
  for (const std::string& folder : {first, second}) {
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder;
    std::filesystem::remove(folder);
  }
}

TEST(SetEnvironment, VisibleToGetenv) {
  // SetEnvironmentVariable alone would leave the C run-time's copy, which the
  // plugin's getenv reads, unchanged.
  fxhost::SetEnvironment("QIV_WINDOWS_TEST", "1");
  const char* value = std::getenv("QIV_WINDOWS_TEST");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "1");
}

}  // namespace
