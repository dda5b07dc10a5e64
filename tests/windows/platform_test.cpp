// The platform layer's Windows side: UTF-8 paths reach the wide-character
// file calls intact, environment-style ANSI text still names the right file,
// the performance log's "ab" writes no carriage returns, and the GL context
// key is WGL's.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Platform.h"
#include "tools/hostlib/HeadlessGL.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under %TEMP%, removed afterwards.
class PlatformFiles : public testing::Test {
 protected:
  // The process id keeps test programs that run at the same time apart. Leftovers go first because
  // create_directories returns false for a folder that already exists, which would fail the
  // assertion.
  void SetUp() override {
    folder = fs::temp_directory_path() /
             (L"qiv-platform-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directories(folder));
    // Ends in a backslash so that tests can append a bare file name.
    folderUtf8 = folder.u8string() + "\\";
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
  std::string folderUtf8;
};

// Each name is given twice, as UTF-8 bytes for the platform layer and as wide text for the check:
// the bytes C3 BC and U+00FC are the same letter.
TEST_F(PlatformFiles, Utf8PathsNameTheFilesTheySpell) {
  struct Case {
    const char* utf8;
    const wchar_t* wide;
  };
  const Case cases[] = {
      {"plain.log", L"plain.log"},
      {"Dokumente \xC3\xBC.log", L"Dokumente \u00FC.log"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.log", L"\u65E5\u672C.log"},
      // Outside the basic plane: a surrogate pair in UTF-16.
      {"clip \xF0\x9F\x8E\xAC.log", L"clip \U0001F3AC.log"},
  };
  for (const Case& c : cases) {
    const std::string path = folderUtf8 + c.utf8;
    // The file must be missing beforehand, or its existence later would say nothing about
    // OpenFile.
    EXPECT_FALSE(platform::PathExists(path)) << c.utf8;
    FILE* file = platform::OpenFile(path, "wb");
    ASSERT_NE(file, nullptr) << c.utf8;
    std::fputs("x", file);
    std::fclose(file);
    EXPECT_TRUE(platform::PathExists(path)) << c.utf8;
    // Looks the file up by its wide name without the platform layer. If OpenFile and PathExists
    // misread a path in the same way, they would still agree with each other, and only this line
    // would notice.
    EXPECT_TRUE(fs::exists(folder / c.wide)) << c.utf8 << " was created under another name";
  }
}

TEST_F(PlatformFiles, AnsiTextThatIsNotUtf8NamesTheSameFile) {
  // Environment values arrive in the ANSI code page; 0xE9 alone is not UTF-8.
  if (GetACP() != 1252) GTEST_SKIP() << "needs the Western code page 1252, have " << GetACP();
  // Created through the wide name, then looked for under both byte spellings: E9 is the letter in
  // code page 1252, C3 A9 is the same letter in UTF-8.
  std::ofstream(folder / L"caf\u00E9.log") << "x";
  EXPECT_TRUE(platform::PathExists(folderUtf8 + "caf\xE9.log"));
  EXPECT_TRUE(platform::PathExists(folderUtf8 + "caf\xC3\xA9.log"));
}

TEST_F(PlatformFiles, FoldersCountAndMissingPathsDoNot) {
  // A folder is found both with and without its trailing backslash.
  EXPECT_TRUE(platform::PathExists(folderUtf8));
  EXPECT_TRUE(platform::PathExists(folder.u8string()));
  EXPECT_FALSE(platform::PathExists(folderUtf8 + "perf_on"));
  EXPECT_FALSE(platform::PathExists(""));
  // Append mode creates a missing file but not a missing folder, so the result is a null pointer.
  EXPECT_EQ(platform::OpenFile(folderUtf8 + "no-such-folder\\perf.log", "ab"), nullptr);
}

TEST_F(PlatformFiles, AppendWritesBytesAsGiven) {
  const std::string path = folderUtf8 + "perf.log";
  // The second round has to add to the first one's text and not replace it.
  for (int i = 0; i < 2; ++i) {
    FILE* file = platform::OpenFile(path, "ab");
    ASSERT_NE(file, nullptr);
    std::fputs("line\n", file);
    std::fclose(file);
  }
  // Read in binary, since text mode would turn a carriage return and line feed back into one
  // character and hide it. The ten bytes expected would be twelve if "ab" translated line ends.
  std::ifstream in(folder / L"perf.log", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "line\nline\n");
}

TEST(PlatformShell, DocumentsFolderExistsWithoutTrailingSeparator) {
  const std::string documents = platform::DocumentsFolder();
  // Must stop the test here, because back() on an empty string is undefined.
  ASSERT_FALSE(documents.empty());
  // The folder list puts its own separator behind this path, so one at the end would be doubled.
  EXPECT_NE(documents.back(), '\\');
  EXPECT_TRUE(platform::PathExists(documents)) << documents;
  EXPECT_EQ(platform::PathSeparator(), '\\');
}

TEST(PlatformGL, ContextKeyIsTheCurrentWglContext) {
  // Holds only while no context is current on this thread, so a test that makes one has to release
  // it again.
  EXPECT_EQ(platform::CurrentGLContext(), nullptr);
  fxhost::HeadlessGL gl;
  std::string error;
  ASSERT_TRUE(gl.Create(&error)) << error;
  EXPECT_NE(platform::CurrentGLContext(), nullptr);
  // The key is the context handle itself and not merely some non-null value. After Destroy it must
  // be null again.
  EXPECT_EQ(platform::CurrentGLContext(), gl.Context());
  gl.Destroy();
  EXPECT_EQ(platform::CurrentGLContext(), nullptr);
}

}  // namespace
