// docs/GUIDE.md cannot drift from the plugin: its parameter table matches
// what `fxhost info` reports, every parameter has a section with a picture,
// every picture it links exists and is a small PNG, and every strip of
// pictures shows its control: its first and last values look different.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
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
  std::string shown, range, defaultText, group;
};

// The panel as `fxhost info` prints it, by index: options as "A, B, C" with
// the default's label, numbers as "lo .. hi" and the default value, and the
// section the host shows it in.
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
    if (f.size() != 7) {
      ADD_FAILURE() << "unexpected info line: " << line;
      continue;
    }
    Row row{f[2], "", "", f[3]};
    if (f[4] == "option") {
      std::string labels = f[6];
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
      row.range = f[6];
      row.defaultText = f[5];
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
  const std::regex tableRow(
      "\\| ([0-9]+) \\| ([^|]+) \\| ([^|]+) \\| ([^|]+) \\| ([^|]+) \\|");
  std::smatch m;
  for (const std::string& line : Lines(GuideText()))
    if (std::regex_match(line, m, tableRow))
      table[std::stoi(m[1])] = {Trim(m[2]), Trim(m[4]), Trim(m[5]), Trim(m[3])};
  ASSERT_EQ(table.size(), panel.size());
  for (const auto& [index, row] : panel) {
    SCOPED_TRACE("parameter " + std::to_string(index) + " " + row.shown);
    ASSERT_TRUE(table.count(index));
    EXPECT_EQ(table[index].shown, row.shown);
    EXPECT_EQ(table[index].range, row.range);
    EXPECT_EQ(table[index].defaultText, row.defaultText);
    EXPECT_EQ(table[index].group, row.group);
  }
}

// The guide is laid out like the host's panel: one "### " chapter per
// parameter group, named by the group ("### Debris" or "### Debris: ..."),
// in panel order, holding the sections of that group's parameters.
TEST(Guide, ParameterSectionsFollowTheGroups) {
  const std::map<int, Row> panel = PanelFromInfo();
  ASSERT_EQ(panel.size(), 25u);
  const std::vector<std::string> lines = Lines(GuideText());
  const auto chapterOf = [](const std::string& heading) {
    const std::string title = heading.substr(4);
    return title.substr(0, title.find(':'));
  };
  std::vector<std::string> chapters;
  size_t previousSection = 0;
  for (const auto& [index, row] : panel) {
    SCOPED_TRACE(row.shown + " in group " + row.group);
    ASSERT_NE(row.group, "-") << "every parameter of ours answers a group";
    size_t at = 0;
    while (at < lines.size() && lines[at] != "#### " + row.shown) ++at;
    ASSERT_LT(at, lines.size()) << "no section '#### " << row.shown << "'";
    EXPECT_GT(at, previousSection) << "the sections are not in panel order";
    previousSection = at;
    size_t chapter = at;
    while (chapter > 0 && lines[chapter].rfind("### ", 0) != 0 &&
           lines[chapter].rfind("## ", 0) != 0)
      --chapter;
    ASSERT_EQ(lines[chapter].rfind("### ", 0), 0u) << "the section is in no chapter";
    EXPECT_EQ(chapterOf(lines[chapter]), row.group) << lines[chapter];
    if (chapters.empty() || chapters.back() != row.group) chapters.push_back(row.group);
  }
  // Each group once: a group's parameters are not split over two chapters.
  std::set<std::string> distinct(chapters.begin(), chapters.end());
  EXPECT_EQ(distinct.size(), chapters.size());
  std::vector<std::string> headings;
  for (const std::string& line : lines)
    if (line.rfind("### ", 0) == 0 && std::find(chapters.begin(), chapters.end(),
                                                chapterOf(line)) != chapters.end())
      headings.push_back(chapterOf(line));
  EXPECT_EQ(headings, chapters) << "a group has more than one chapter, or they are out of order";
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

// A strip of docs/guide/ as tools/guide-pictures.sh lays it out: cells of
// cellWidth x cellHeight, each with a label band under it, `gap` pixels
// apart. A still strip has `values` cells, `columns` to a row; a sequence
// (moments > 1) a row per value and a column per moment.
struct Strip {
  const char* picture;
  int cellWidth, cellHeight;
  int values, moments, columns, gap;
};

const Strip kStrips[] = {
    {"palette.png", 300, 360, 5, 1, 5, 6},
    {"vein-scale.png", 300, 360, 5, 1, 5, 6},
    {"vein-width.png", 300, 360, 5, 1, 5, 6},
    {"coverage.png", 300, 360, 5, 1, 5, 6},
    {"flow.png", 208, 256, 3, 3, 0, 6},
    {"iridescence.png", 300, 360, 5, 1, 5, 6},
    {"gloss.png", 300, 360, 3, 1, 5, 6},
    {"metal.png", 300, 360, 5, 1, 5, 6},
    {"rim-3d.png", 300, 360, 5, 1, 5, 6},
    {"drip.png", 300, 360, 3, 1, 5, 6},
    {"volume-3d.png", 300, 360, 5, 1, 5, 6},
    {"motion-mode.png", 240, 256, 2, 4, 0, 6},
    {"motion-mode-dancer.png", 300, 360, 2, 4, 0, 6},
    {"motion.png", 240, 256, 3, 4, 0, 6},
    {"motion-sens.png", 240, 256, 3, 4, 0, 6},
    {"motion-decay.png", 240, 256, 3, 4, 0, 6},
    {"debris.png", 400, 300, 3, 4, 0, 6},
    {"collide.png", 400, 300, 2, 4, 0, 6},
    {"ground.png", 400, 300, 2, 4, 0, 6},
    {"material.png", 320, 256, 12, 1, 6, 12},
    {"edge-smooth.png", 300, 360, 3, 4, 0, 6},
    {"inertia.png", 300, 360, 3, 4, 0, 6},
    {"scope.png", 300, 360, 2, 1, 5, 6},
    {"mask-source.png", 300, 360, 2, 1, 5, 6},
    {"luma-key.png", 300, 360, 5, 1, 5, 6},
    {"render-scale.png", 300, 360, 4, 1, 4, 6},
};

// Share of the figure's pixels that differ by more than 8 levels in some
// channel between the cells at (ax, ay) and (bx, by). The pictures are
// composited over the sheet's background, so a pixel whose alpha was 0 shows
// exactly the background: the figure is every pixel that is not background
// in either cell.
double DifferingShare(const fxhost::Image& image, const std::uint8_t* background, int w, int h,
                      int ax, int ay, int bx, int by) {
  long figure = 0, differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* a = image.At(ax + x, ay + y);
      const std::uint8_t* b = image.At(bx + x, by + y);
      if (std::equal(a, a + 3, background) && std::equal(b, b + 3, background)) continue;
      ++figure;
      int most = 0;
      for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a[c] - b[c]));
      differing += most > 8;
    }
  return figure > 0 ? static_cast<double>(differing) / static_cast<double>(figure) : 0.0;
}

// Every strip is large enough to see and shows its control: the first and
// last values differ over at least 1 % of the figure's pixels by more than 8
// levels (in a sequence, at the moment where they differ most).
TEST(Guide, EveryStripIsLargeAndShowsItsControl) {
  std::set<std::string> tabled;
  for (const Strip& strip : kStrips) {
    SCOPED_TRACE(strip.picture);
    tabled.insert(strip.picture);
    fxhost::Image image;
    std::string error;
    ASSERT_TRUE(fxhost::ReadPng((kDocs / "guide" / strip.picture).string(), &image, &error))
        << error;
    EXPECT_GE(strip.cellHeight, 200) << "cells must be large enough to see";
    const bool sequence = strip.moments > 1;
    const int columns = sequence ? strip.moments : std::min(strip.columns, strip.values);
    const int rows = sequence ? strip.values : (strip.values + columns - 1) / columns;
    // The layout the table claims is the picture's: its width to the pixel,
    // and label bands of one plausible height.
    ASSERT_EQ(image.width, columns * (strip.cellWidth + strip.gap) - strip.gap);
    ASSERT_EQ((image.height + strip.gap) % rows, 0);
    const int pitchY = (image.height + strip.gap) / rows;
    const int band = pitchY - strip.gap - strip.cellHeight;
    ASSERT_GE(band, 10);
    ASSERT_LE(band, 64);
    const int pitchX = strip.cellWidth + strip.gap;
    // The band's first column lies left of its label: the sheet's background.
    const std::uint8_t* background = image.At(0, strip.cellHeight);
    for (int c = 1; c < columns && strip.gap > 0; ++c)
      for (int y = 0; y < image.height; ++y)
        ASSERT_TRUE(std::equal(background, background + 3, image.At(c * pitchX - 1, y)))
            << "the gap left of column " << c << " is not background at row " << y;
    double share = 0.0;
    if (sequence) {
      for (int m = 0; m < strip.moments; ++m)
        share = std::max(share, DifferingShare(image, background, strip.cellWidth,
                                               strip.cellHeight, m * pitchX, 0, m * pitchX,
                                               (rows - 1) * pitchY));
    } else {
      const int last = strip.values - 1;
      share = DifferingShare(image, background, strip.cellWidth, strip.cellHeight, 0, 0,
                             (last % columns) * pitchX, (last / columns) * pitchY);
    }
    std::cout << "  " << strip.picture << ": first and last values differ over "
              << 100.0 * share << " % of the figure\n";
    EXPECT_GE(share, 0.01) << "the strip does not show its control";
  }
  // Every picture the guide shows from docs/guide/ is a strip of the table.
  const std::string text = GuideText();
  const std::regex image("!\\[[^\\]]*\\]\\(guide/([^)]+)\\)");
  for (std::sregex_iterator it(text.begin(), text.end(), image), end; it != end; ++it)
    EXPECT_TRUE(tabled.count((*it)[1].str())) << (*it)[1].str() << " is not in the strip table";
}

// The pictures are of the plugin as it is and credit their footage: the
// default cell of the palette strip, rendered again from the shared footage as
// tools/guide-pictures.sh renders it, matches the committed cell within what
// the committed pictures' palette of 256 colours costs. A change of the look
// fails here until the pictures are made again.
TEST(Guide, PicturesShowTheCurrentLookOnTheSharedFootage) {
  EXPECT_NE(GuideText().find("DAVIS 2016, Perazzi et al., CVPR 2016, BSD licence"),
            std::string::npos)
      << "the guide does not credit the footage of its pictures";
  const fs::path footage = QIV_FOOTAGE_DIR;
  ASSERT_TRUE(fs::is_regular_file(footage / "00000.png"))
      << "the shared footage is needed beside the checkout: " << footage;
  const fs::path out = fs::path(QIV_TEST_OUTPUT_DIR) / "guide-palette-violet.png";
  fs::remove(out);
  const auto run = fxhosttest::Fxhost("render " + std::string(QIV_PLUGIN_PATH) + " --input " +
                                      footage.string() +
                                      " --size 640x360 --frames 31 --write last --set Palette=Violet"
                                      " --background 1a1a1a --quiet --out " + out.string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  fxhost::Image fresh, strip;
  std::string error;
  ASSERT_TRUE(fxhost::ReadPng(out.string(), &fresh, &error)) << error;
  ASSERT_TRUE(fxhost::ReadPng((kDocs / "guide" / "palette.png").string(), &strip, &error))
      << error;
  // The strip's cells are 300 x 360 pixels at (190, 0) of each frame, 6
  // apart; "Violet" is the third.
  const int cellW = 300, cellH = 360, cropX = 190, cellX = 2 * (cellW + 6);
  ASSERT_GE(strip.width, cellX + cellW);
  ASSERT_GE(strip.height, cellH);
  long far = 0;
  double sum = 0.0;
  for (int y = 0; y < cellH; ++y)
    for (int x = 0; x < cellW; ++x) {
      const std::uint8_t* a = fresh.At(cropX + x, y);
      const std::uint8_t* b = strip.At(cellX + x, y);
      int most = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(a[c] - b[c]);
        most = std::max(most, d);
        sum += d;
      }
      far += most > 24;
    }
  const double pixels = static_cast<double>(cellW) * cellH;
  std::cout << "  palette.png, Violet: " << sum / (3.0 * pixels)
            << " levels on average, " << 100.0 * static_cast<double>(far) / pixels
            << " % of the pixels more than 24 levels from a fresh render\n";
  EXPECT_LT(sum / (3.0 * pixels), 2.0) << "make the pictures again: tools/guide-pictures.sh";
  EXPECT_LT(static_cast<double>(far) / pixels, 0.01)
      << "make the pictures again: tools/guide-pictures.sh";
}

}  // namespace
