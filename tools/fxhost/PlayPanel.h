// The parameter panel of `fxhost play`, built from what any FFGL 2.x effect
// reports through plugMain: one widget per parameter, its kind chosen by the
// parameter's type. No GL and no window here, so the panel can be printed
// (--dump-panel) and command-line settings checked before anything opens.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/hostlib/PluginLibrary.h"

namespace fxhost {

enum class WidgetKind {
  Slider,    // standard, colour components, x / y: a float in its range
  Integer,   // integer: whole numbers in its range
  Checkbox,  // boolean: 0 or 1
  Options,   // option: one of the labelled element values
  ReadOnly,  // event, text, file, buffer and unknown types: shown, not edited
};

const char* WidgetKindName(WidgetKind kind);

struct PanelWidget {
  unsigned index = 0;
  std::string name;         // the parameter name (code 5)
  std::string displayName;  // code 51 when offered, else empty
  std::string group;        // code 50 when offered, else empty
  FFUInt32 type = 0;
  WidgetKind kind = WidgetKind::ReadOnly;
  float min = 0.0f, max = 1.0f;  // code 41; 0..1 when the plugin offers none
  float defaultValue = 0.0f;     // numeric types
  std::string defaultText;       // text and file types
  std::vector<std::string> labels;        // options: element names (code 35)
  std::vector<float> elementValues;       // options: element values (code 36)
  bool visible = true;                    // code 45

  // What the panel shows as the label: the display name when offered.
  const std::string& Shown() const { return displayName.empty() ? name : displayName; }
  bool CarriesText() const { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }
  // The option whose element value is nearest to `value`.
  int OptionIndex(float value) const;
};

// The panel's sections: the parameters of one group (code 50), in index
// order, the groups in the order their first parameter comes. Parameters
// without a group come first, in a section without a header; a plugin that
// answers no groups gives that one section, a plain list.
struct PanelSection {
  std::string group;             // empty: no header
  std::vector<size_t> widgets;   // indices into the widget list
};
std::vector<PanelSection> PanelSections(const std::vector<PanelWidget>& widgets);

// Asks the plugin (initialised, no instance) for everything the panel shows.
std::vector<PanelWidget> ReadPanel(const PluginLibrary& plugin);

// One plugMain call: without an instance for the first reading, through the
// live instance (and the host's checks) afterwards.
using PanelCall = std::function<FFMixed(FFUInt32 code, FFMixed input)>;

// What a live instance may change and announce with parameter events (code
// 46), by event flag: display name (51), visibility (45), option elements
// (31, 35, 36). Values are the caller's.
constexpr uint64_t kChangeableParts =
    FF_EVENT_FLAG_DISPLAY_NAME | FF_EVENT_FLAG_VISIBILITY | FF_EVENT_FLAG_ELEMENTS;
void ReadChangeableParts(const PanelCall& call, uint64_t parts, PanelWidget* widget);

// The panel as text, one line per widget:
//   "<index>  <name>  \"<shown>\"  <kind>  <details>"
// details: "range MIN .. MAX  default D" for sliders and integers,
// "default on|off" for checkboxes, "options A=v | B=v  default B" for option
// lists, "<type> default \"text\"" or "<type>" for read-only ones; a group
// and a hidden parameter are noted at the end.
std::string DescribePanel(const std::vector<PanelWidget>& widgets);

// A value as the host passes it: a float for numeric types, text otherwise.
struct WidgetValue {
  float number = 0.0f;
  std::string text;
};

// Finds a widget by name or display name, case-insensitively.
const PanelWidget* FindWidget(const std::vector<PanelWidget>& widgets, const std::string& name);

// Reads VALUE of a NAME=VALUE setting for the widget: a number in range
// (sliders, integers, events), on/off/true/false/1/0 (checkboxes), a label or
// an element number (options), any text (text and file types). On error one
// line in *error.
bool ParseWidgetValue(const PanelWidget& widget, const std::string& text, WidgetValue* value,
                      std::string* error);

// The value as `fxhost render --set` takes it: the label for an option's
// element value (else the number), 1 / 0 for checkboxes, a whole number for
// integers, %g otherwise.
std::string FormatWidgetValue(const PanelWidget& widget, const WidgetValue& value);

// `fxhost render PLUGIN --set NAME=VALUE ...` for every editable parameter
// whose value differs from its default (read-only ones are left out: render
// takes no text), words with spaces quoted.
std::string RenderCommandLine(const std::string& pluginPath,
                              const std::vector<PanelWidget>& widgets,
                              const std::vector<WidgetValue>& values);

// `word` as one shell word: as it is when it needs no quotes, else in single
// quotes.
std::string ShellWord(const std::string& word);

}  // namespace fxhost
