// docs/GUIDE.md cannot drift from the plugin: its parameter table matches
// what `fxhost info` reports, every parameter has a section with a picture,
// and every picture it links exists and is a small PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/FxhostRun.h"
#include "tools/hostlib/Png.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDocs = fs::path(QIV_SOURCE_DIR) / "docs";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

struct Row {
  std::string shown, range, defaultText;
};

// The panel as `fxhost info` prints it, by index: options as "A, B, C" with
// the default's label, numbers as "lo .. hi" and the default value.
std::map<int, Row> PanelFromInfo() {
  const auto run = fxhosttest::Fxhost("info " + std::string(QIV_PLUGIN_PATH));
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  std::map<int, Row> rows;
  const std::regex columns("\\s{2,}");
  for (const std::string& line : Lines(run.stdoutText)) {
    if (!std::regex_match(line, std::regex("\\s*[0-9]+  .*"))) continue;
    std::vector<std::string> f(
        std::sregex_token_iterator(line.begin(), line.end(), columns, -1), {});
    if (!f.empty() && f.front().empty()) f.erase(f.begin());
    if (f.size() != 6) {
      ADD_FAILURE() << "unexpected info line: " << line;
      continue;
    }
    Row row{f[2], "", ""};
    if (f[3] == "option") {
      std::string labels = f[5];
      size_t at = 0;
      std::string label;
      std::istringstream parts(labels);
      for (std::string part; std::getline(parts, part, '|');) {
        part = Trim(part);
        if (!part.empty() && part[0] == '*') {
          part.erase(0, 1);
          row.defaultText = part;
        }
        row.range += (at++ ? ", " : "") + part;
      }
    } else {
      row.range = f[5];
      row.defaultText = f[4];
    }
    rows[std::stoi(f[0])] = row;
  }
  return rows;
}

std::string GuideText() {
  return fxhosttest::ReadText(kDocs / "GUIDE.md");
}

TEST(Guide, ParameterTableMatchesFxhostInfo) {
  const std::map<int, Row> panel = PanelFromInfo();
  ASSERT_EQ(panel.size(), 25u);
  std::map<int, Row> table;
  const std::regex tableRow("\\| ([0-9]+) \\| ([^|]+) \\| ([^|]+) \\| ([^|]+) \\|");
  std::smatch m;
  for (const std::string& line : Lines(GuideText()))
    if (std::regex_match(line, m, tableRow))
      table[std::stoi(m[1])] = {Trim(m[2]), Trim(m[3]), Trim(m[4])};
  ASSERT_EQ(table.size(), panel.size());
  for (const auto& [index, row] : panel) {
    SCOPED_TRACE("parameter " + std::to_string(index) + " " + row.shown);
    ASSERT_TRUE(table.count(index));
    EXPECT_EQ(table[index].shown, row.shown);
    EXPECT_EQ(table[index].range, row.range);
    EXPECT_EQ(table[index].defaultText, row.defaultText);
  }
}

TEST(Guide, EveryParameterHasASectionWithAPicture) {
  const std::map<int, Row> panel = PanelFromInfo();
  const std::vector<std::string> lines = Lines(GuideText());
  for (const auto& [index, row] : panel) {
    SCOPED_TRACE(row.shown);
    size_t at = 0;
    while (at < lines.size() && lines[at] != "#### " + row.shown) ++at;
    ASSERT_LT(at, lines.size()) << "no section '#### " << row.shown << "'";
    bool picture = false;
    for (size_t i = at + 1; i < lines.size() && lines[i].rfind("#", 0) != 0; ++i)
      picture = picture || lines[i].rfind("![", 0) == 0;
    EXPECT_TRUE(picture) << "the section has no picture";
  }
}

TEST(Guide, EveryLinkedPictureExistsAndIsSmall) {
  const std::string text = GuideText();
  const std::regex image("!\\[[^\\]]*\\]\\(([^)]+)\\)");
  int count = 0;
  std::uintmax_t total = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), image), end; it != end; ++it) {
    const fs::path file = kDocs / (*it)[1].str();
    SCOPED_TRACE(file.string());
    ++count;
    ASSERT_TRUE(fs::is_regular_file(file));
    fxhost::Image picture;
    std::string error;
    EXPECT_TRUE(fxhost::ReadPng(file.string(), &picture, &error)) << error;
    EXPECT_LT(fs::file_size(file), 400u * 1024u) << "pictures are committed: keep them small";
    total += fs::file_size(file);
  }
  EXPECT_GE(count, 25);
  EXPECT_LT(total, 4u * 1024u * 1024u);
  // The README leads to the guide.
  const std::string readme = fxhosttest::ReadText(fs::path(QIV_SOURCE_DIR) / "README.md");
  EXPECT_NE(readme.find("(docs/GUIDE.md)"), std::string::npos);
}

}  // namespace
