// fxhost's files appear whole or not at all: WriteWhole writes under another
// name in the same folder and renames, so the old file stays readable until
// the new one is complete and a failed write leaves the old one as it was.
// PrepareOutput finds before any work what would stop that rename, with the
// reason the failing call gave.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/FxhostRun.h"
#include "tools/fxhost/OutputFiles.h"

namespace {

namespace fs = std::filesystem;
using fxhosttest::ReadText;

// Only root can set a file immutable; it is cleared again before the folder
// is removed, also after a run that stopped halfway.
void SetImmutable(const fs::path& file, bool on) {
  const std::string command = std::string("chattr ") + (on ? "+i" : "-i") + " '" + file.string() +
                              "' 2>/dev/null";
  if (std::system(command.c_str()) != 0 && on) ADD_FAILURE() << "chattr +i failed on " << file;
}

bool CanSetImmutable(const fs::path& dir) {
  if (geteuid() != 0 || std::system("command -v chattr >/dev/null") != 0) return false;
  const fs::path probe = dir / "immutable-probe";
  std::ofstream(probe) << "x";
  const bool can = std::system(("chattr +i '" + probe.string() + "' 2>/dev/null").c_str()) == 0;
  SetImmutable(probe, false);
  fs::remove(probe);
  return can;
}

class WholeFileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per test: ctest runs them side by side.
    dir = fs::path(QIV_TEST_OUTPUT_DIR) /
          ("whole-file-writer-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) SetImmutable(e.path(), false);
    fs::remove_all(dir);
    fs::create_directories(dir);
    target = dir / "picture.png";
    std::ofstream(target) << "the old picture";
  }
  void TearDown() override { SetImmutable(target, false); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir, target;
};

// While the new file is being written, the old one is still there, whole,
// under its name; the new one goes to another name in the same folder (a
// rename across folders could be a copy).
TEST_F(WholeFileWriter, WritesBesideTheOldFileThenReplacesIt) {
  std::string seenTemporary, oldWhileWriting;
  std::string error;
  const bool written = fxhost::WriteWhole(
      target.string(),
      [&](const std::string& temporary, std::string*) {
        seenTemporary = temporary;
        std::ofstream(temporary) << "the new";
        oldWhileWriting = ReadText(target);
        std::ofstream(temporary, std::ios::app) << " picture";
        return true;
      },
      &error);
  ASSERT_TRUE(written) << error;
  EXPECT_NE(fs::path(seenTemporary), target);
  EXPECT_EQ(fs::path(seenTemporary).parent_path(), target.parent_path());
  EXPECT_EQ(oldWhileWriting, "the old picture");
  EXPECT_EQ(ReadText(target), "the new picture");
  EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});
}

// A write that fails halfway leaves the old file as it was and nothing else.
TEST_F(WholeFileWriter, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  std::string error;
  const bool written = fxhost::WriteWhole(
      target.string(),
      [&](const std::string& temporary, std::string* e) {
        std::ofstream(temporary) << "half a pict";
        *e = "the encoder gave up";
        return false;
      },
      &error);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, "the encoder gave up");
  EXPECT_EQ(ReadText(target), "the old picture");
  EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});
}

// The rename's own reason is reported, not that of a later call; the
// temporary is taken away.
TEST_F(WholeFileWriter, ARenameThatFailsNamesItsReason) {
  if (!CanSetImmutable(dir)) GTEST_SKIP() << "needs root and a file system with chattr +i";
  SetImmutable(target, true);
  std::string error;
  const bool written = fxhost::WriteWhole(
      target.string(),
      [&](const std::string& temporary, std::string*) {
        std::ofstream(temporary) << "the new picture";
        return true;
      },
      &error);
  SetImmutable(target, false);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, "cannot write " + target.string() + ": Operation not permitted");
  EXPECT_EQ(ReadText(target), "the old picture");
  EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});
}

// What PrepareOutput finds before any work, and that it changes nothing.
TEST_F(WholeFileWriter, PrepareOutputFindsWhatWouldStopTheRename) {
  std::vector<std::string> made;
  std::string error;
  // An existing file that can be replaced: still there, as it was.
  EXPECT_TRUE(fxhost::PrepareOutput(target.string(), &made, &error)) << error;
  EXPECT_EQ(ReadText(target), "the old picture");
  // A folder under the name.
  fs::create_directories(dir / "taken.png");
  EXPECT_FALSE(fxhost::PrepareOutput((dir / "taken.png").string(), &made, &error));
  EXPECT_EQ(error, "cannot write " + (dir / "taken.png").string() + ": it is a folder");
  fs::remove(dir / "taken.png");
  // A missing folder is made, and it is the only thing made.
  EXPECT_TRUE(fxhost::PrepareOutput((dir / "new" / "deeper" / "x.png").string(), &made, &error))
      << error;
  EXPECT_EQ(made, (std::vector<std::string>{(dir / "new").string(),
                                            (dir / "new" / "deeper").string()}));
  EXPECT_TRUE(fs::is_empty(dir / "new" / "deeper"));
  fxhost::RemoveEmptyFolders(made);
  EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});

  if (!CanSetImmutable(dir)) GTEST_SKIP() << "the immutable case needs root and chattr +i";
  SetImmutable(target, true);
  EXPECT_FALSE(fxhost::PrepareOutput(target.string(), &made, &error));
  SetImmutable(target, false);
  EXPECT_EQ(error, "cannot replace " + target.string() + ": Operation not permitted");
  EXPECT_EQ(ReadText(target), "the old picture");
  EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});
}

// A folder that cannot be written, as a user other than its owner meets it
// (root writes anywhere, whatever the permission bits say): the reason is
// the one the failing call gave, for the folder that failed.
TEST_F(WholeFileWriter, AFolderThatCannotBeWrittenIsNamedWithItsReason) {
  const fs::path readOnly = dir / "read-only";
  fs::create_directories(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec |
                                fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const struct {
    fs::path output;
    std::string expected;
  } cases[] = {
      {readOnly / "x.png",
       "cannot write in the folder " + readOnly.string() + ": Permission denied"},
      {readOnly / "sub" / "x.png",
       "cannot make the folder " + (readOnly / "sub").string() + ": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // In a child that is not root (nobody, when the test runs as root), so
    // the permission bits count.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ends[0]);
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
      std::vector<std::string> made;
      std::string error;
      const bool ok = fxhost::PrepareOutput(c.output.string(), &made, &error);
      const std::string report = (ok ? "ok" : "refused: ") + error;
      const ssize_t sent = write(ends[1], report.data(), report.size());
      _exit(sent == static_cast<ssize_t>(report.size()) ? 0 : 4);
    }
    close(ends[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
      report.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(report, "refused: " + c.expected);
  }
  EXPECT_TRUE(fs::is_empty(readOnly));
}

}  // namespace
