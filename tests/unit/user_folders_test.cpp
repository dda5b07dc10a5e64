// Candidate folders of the performance log and the platform calls behind them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "diagnostics/UserFolders.h"
#include "platform/Platform.h"
#include "tests/unit/ScopedEnv.h"

namespace {

using Folders = std::vector<std::string>;
using testenv::ScopedEnv;

// The sources are asked in a fixed order: documents folder, OneDrive, USERPROFILE, PUBLIC. The
// first is used as given, the others get "Documents" added, and all end in QivFX and a separator.
// Folders that come out equal are kept twice, as the first two cases show.
TEST(UserFolders, BuiltFromTheSourcesThatExist) {
  struct Case {
    const char* what;
    std::string documents;
    std::map<std::string, std::string> env;
    char separator;
    Folders expected;
  };
  const Case cases[] = {
      {"all sources, Windows",
       "C:\\Users\\ana\\Documents",
       {{"OneDrive", "C:\\Users\\ana\\OneDrive"},
        {"USERPROFILE", "C:\\Users\\ana"},
        {"PUBLIC", "C:\\Users\\Public"}},
       '\\',
       {"C:\\Users\\ana\\Documents\\QivFX\\", "C:\\Users\\ana\\OneDrive\\Documents\\QivFX\\",
        "C:\\Users\\ana\\Documents\\QivFX\\", "C:\\Users\\Public\\Documents\\QivFX\\"}},
      {"all sources, POSIX",
       "/home/ana/Documents",
       {{"OneDrive", "/mnt/od"}, {"USERPROFILE", "/home/ana"}, {"PUBLIC", "/srv/pub"}},
       '/',
       {"/home/ana/Documents/QivFX/", "/mnt/od/Documents/QivFX/", "/home/ana/Documents/QivFX/",
        "/srv/pub/Documents/QivFX/"}},
      {"no documents folder", "", {{"PUBLIC", "/srv/pub"}}, '/', {"/srv/pub/Documents/QivFX/"}},
      {"a variable that exists empty still counts",
       "",
       {{"USERPROFILE", ""}},
       '\\',
       {"\\Documents\\QivFX\\"}},
      {"nothing", "", {}, '/', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stands in for the environment, so the cases need no real variables. It returns false only
    // for a missing name; an empty value is still found, which is why an empty USERPROFILE yields
    // a folder.
    const auto env = [&c](const char* name, std::string* value) {
      const auto found = c.env.find(name);
      if (found == c.env.end()) return false;
      *value = found->second;
      return true;
    };
    EXPECT_EQ(fx::BuildUserFolders(c.documents, env, c.separator), c.expected);
  }
}

TEST(UserFolders, ProcessListIsRebuiltOnlyWhileEmpty) {
  // All five variables that could supply a folder are removed first, or the machine's own settings
  // would fill the list on the first call.
  ScopedEnv xdg("XDG_DOCUMENTS_DIR", nullptr), home("HOME", nullptr),
      oneDrive("OneDrive", nullptr), profile("USERPROFILE", nullptr), pub("PUBLIC", nullptr);
  // Nothing else in this program asks for the list, so it has not been built.
  EXPECT_EQ(fx::UserFolders(), Folders{});
  // An empty list is not final: the next call looks at the environment again and now finds one
  // source.
  profile.Set("/home/ana");
  EXPECT_EQ(fx::UserFolders(), Folders{"/home/ana/Documents/QivFX/"});
  // Once the list holds an entry it stays for the life of the process, so PUBLIC, set now, adds
  // nothing. The steps of this test cannot be reordered.
  pub.Set("/srv/pub");
  EXPECT_EQ(fx::UserFolders(), Folders{"/home/ana/Documents/QivFX/"});
}

TEST(PlatformFolders, DocumentsFolder) {
  struct Case {
    const char* what;
    // For this and home, a null pointer means the variable is not set, while "" means set but
    // empty.
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // An empty XDG value counts as missing here, unlike the empty USERPROFILE in the folder list
  // above.
  const Case cases[] = {
      {"XDG folder first", "/data/docs", "/home/ana", "/data/docs"},
      {"empty XDG value falls back to home", "", "/home/ana", "/home/ana/Documents"},
      {"home only", nullptr, "/home/ana", "/home/ana/Documents"},
      {"neither", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv xdg("XDG_DOCUMENTS_DIR", c.xdg), home("HOME", c.home);
    EXPECT_EQ(platform::DocumentsFolder(), c.expected);
  }
}

TEST(PlatformFolders, EmptyVariableExists) {
  ScopedEnv perf("QIV_TEST_EMPTY_VARIABLE", "");
  // Starts with other text, so the check below proves that the call wrote the empty value and did
  // not just leave the string alone.
  std::string value = "unchanged";
  EXPECT_TRUE(platform::GetEnv("QIV_TEST_EMPTY_VARIABLE", &value));
  EXPECT_EQ(value, "");
  perf.Set(nullptr);
  // Without a second argument the call only asks whether the variable exists.
  EXPECT_FALSE(platform::GetEnv("QIV_TEST_EMPTY_VARIABLE"));
}

}  // namespace
