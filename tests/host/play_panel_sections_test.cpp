// How `fxhost play` lays out a plugin's parameters: a collapsing header per
// group, the groups in the order their first parameter comes, and the
// parameters without a group as a plain list ahead of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/fxhost/PlayPanel.h"

namespace {

using fxhost::PanelSection;
using fxhost::PanelWidget;

std::vector<PanelWidget> WithGroups(const std::vector<std::string>& groups) {
  std::vector<PanelWidget> widgets(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    widgets[i].index = static_cast<unsigned>(i);
    widgets[i].group = groups[i];
  }
  return widgets;
}

struct SectionsCase {
  const char* what;
  std::vector<std::string> groups;  // per parameter
  std::vector<std::pair<std::string, std::vector<size_t>>> sections;
};

TEST(PlayPanelSections, GroupsBecomeSectionsInPanelOrder) {
  const SectionsCase cases[] = {
      {"no parameters", {}, {}},
      {"no groups: one plain list", {"", "", ""}, {{"", {0, 1, 2}}}},
      {"all grouped: no plain list", {"A", "A", "B"}, {{"A", {0, 1}}, {"B", {2}}}},
      {"ungrouped ones first, wherever they are",
       {"A", "", "B", ""},
       {{"", {1, 3}}, {"A", {0}}, {"B", {2}}}},
      {"a group split by another is one section",
       {"A", "B", "A", "C", "B"},
       {{"A", {0, 2}}, {"B", {1, 4}}, {"C", {3}}}},
      {"groups differ by case", {"Gel", "gel"}, {{"Gel", {0}}, {"gel", {1}}}},
  };
  for (const SectionsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<PanelSection> sections = fxhost::PanelSections(WithGroups(c.groups));
    ASSERT_EQ(sections.size(), c.sections.size());
    for (size_t s = 0; s < sections.size(); ++s) {
      EXPECT_EQ(sections[s].group, c.sections[s].first) << "section " << s;
      EXPECT_EQ(sections[s].widgets, c.sections[s].second) << "section " << s;
    }
  }
}

}  // namespace
