/*
 * Builds a list of widgets by questioning the plugin, then answers everything else from that list
 * without calling the plugin again. ReadPanel makes the first full reading and ends each widget
 * with ReadChangeableParts, which can also refresh a widget later through another PanelCall.
 * ParseWidgetValue and FormatWidgetValue convert between text and the host's values, and
 * RenderCommandLine builds on the latter. Widgets stay in parameter order, so a position in the
 * list is also the parameter's index.
 */
#include "tools/fxhost/PlayPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/fxhost/CommandLine.h"
#include "tools/fxhost/PlayOptions.h"

namespace fxhost {

namespace {

// tolower is undefined for negative values other than EOF, hence the cast to unsigned char for
// bytes above 127.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// %g keeps six significant digits, so 0.1f prints as "0.1" and not as 0.100000001. Floats that
// differ only beyond those digits give the same text, which RenderCommandLine relies on when it
// compares.
std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// The answer for an option type is provisional: ReadChangeableParts makes it read-only when the
// plugin lists no elements.
WidgetKind KindOf(FFUInt32 type) {
  switch (type) {
    case FF_TYPE_STANDARD:
    case FF_TYPE_RED:
    case FF_TYPE_GREEN:
    case FF_TYPE_BLUE:
    case FF_TYPE_XPOS:
    case FF_TYPE_YPOS:
    case FF_TYPE_HUE:
    case FF_TYPE_SATURATION:
    case FF_TYPE_BRIGHTNESS:
    case FF_TYPE_ALPHA:
      return WidgetKind::Slider;
    case FF_TYPE_INTEGER: return WidgetKind::Integer;
    case FF_TYPE_BOOLEAN: return WidgetKind::Checkbox;
    case FF_TYPE_OPTION: return WidgetKind::Options;
    default: return WidgetKind::ReadOnly;
  }
}

// Copies a code 50 / 51 answer: at most maxToWrite characters, no NUL owed.
std::string ReadString(const PanelCall& call, FFUInt32 code, unsigned index) {
  // The plugin is told of 64 characters while the zeroed buffer holds 65, so the text ends in a
  // NUL even when all 64 are filled.
  char text[65] = {0};
  GetStringStruct s{index, text, sizeof text - 1};
  if (call(code, FFMixedFromPointer(&s)).UIntValue != FF_SUCCESS) return "";
  return text;
}

}  // namespace

// An empty word must become '' or the shell would drop the argument altogether.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t'\"\\$`!*?&;|<>()") == std::string::npos)
    return word;
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

const char* WidgetKindName(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::Slider: return "slider";
    case WidgetKind::Integer: return "integer";
    case WidgetKind::Checkbox: return "checkbox";
    case WidgetKind::Options: return "options";
    case WidgetKind::ReadOnly: return "read-only";
  }
  return "read-only";
}

// With values 0, 1, 2 a value of 1.6 gives index 2. The strict comparison keeps the earlier
// element on a tie, so 0.5 gives 0. An empty list also gives 0, so a caller must know there are
// elements before indexing with the result; the Options kind ensures that.
int PanelWidget::OptionIndex(float value) const {
  int best = 0;
  for (size_t i = 1; i < elementValues.size(); ++i)
    if (std::fabs(elementValues[i] - value) <
        std::fabs(elementValues[static_cast<size_t>(best)] - value))
      best = static_cast<int>(i);
  return best;
}

// Only the parts whose flags are set are read again; the others keep their values. The widget's
// index, name and type must be filled in beforehand, as they are used here.
void ReadChangeableParts(const PanelCall& call, uint64_t parts, PanelWidget* w) {
  const unsigned i = w->index;
  if (parts & FF_EVENT_FLAG_DISPLAY_NAME) {
    w->displayName = ReadString(call, FF_GET_PARAM_DISPLAY_NAME, i);
    // A display name equal to the name counts as not offered; Shown() then falls back to the name.
    if (w->displayName == w->name) w->displayName.clear();
  }
  // A plugin that does not answer shows the parameter.
  if (parts & FF_EVENT_FLAG_VISIBILITY)
    w->visible = call(FF_GET_PARAM_VISIBILITY, FFMixedFromUInt(i)).UIntValue != 0;
  // Tests the type and not the kind, so a list that was empty and read-only becomes selectable
  // again once elements appear.
  if ((parts & FF_EVENT_FLAG_ELEMENTS) && w->type == FF_TYPE_OPTION) {
    w->labels.clear();
    w->elementValues.clear();
    const FFUInt32 n = call(FF_GET_NUM_PARAMETER_ELEMENTS, FFMixedFromUInt(i)).UIntValue;
    // FF_FAIL read as a count would be a huge number, so it must end the loop before the first
    // element.
    for (FFUInt32 e = 0; n != FF_FAIL && e < n; ++e) {
      GetParameterElementNameStruct arg{i, e};
      auto* label = static_cast<const char*>(
          call(FF_GET_PARAMETER_ELEMENT_NAME, FFMixedFromPointer(&arg)).PointerValue);
      // A missing label still takes a place, which keeps labels and elementValues equally long and
      // matched by index.
      w->labels.push_back(label ? label : "");
      w->elementValues.push_back(
          FFMixedToFloat(call(FF_GET_PARAMETER_ELEMENT_DEFAULT, FFMixedFromPointer(&arg))));
    }
    // An option list without elements cannot be chosen from.
    w->kind = w->labels.empty() ? WidgetKind::ReadOnly : WidgetKind::Options;
  }
}

std::vector<PanelWidget> ReadPanel(const PluginLibrary& plugin) {
  const PanelCall call = [&](FFUInt32 code, FFMixed input) { return plugin.Call(code, input); };
  std::vector<PanelWidget> widgets;
  const FFUInt32 count = plugin.Call(FF_GET_NUM_PARAMETERS, 0u).UIntValue;
  if (count == FF_FAIL) return widgets;
  for (FFUInt32 i = 0; i < count; ++i) {
    PanelWidget w;
    w.index = i;
    if (auto* name = static_cast<const char*>(plugin.Call(FF_GET_PARAMETER_NAME, i).PointerValue))
      w.name = name;
    w.group = ReadString(call, FF_GET_PARAM_GROUP, i);
    w.type = plugin.Call(FF_GET_PARAMETER_TYPE, i).UIntValue;
    w.kind = KindOf(w.type);
    const FFMixed def = plugin.Call(FF_GET_PARAMETER_DEFAULT, i);
    // The answer is a union, so the type decides whether it is read as a pointer to text or as a
    // float.
    if (w.CarriesText()) {
      if (def.PointerValue) w.defaultText = static_cast<const char*>(def.PointerValue);
    } else {
      w.defaultValue = FFMixedToFloat(def);
    }
    GetRangeStruct range{i, 0.0f, 1.0f};
    // An empty or reversed range is ignored and the widget keeps 0..1.
    if (plugin.Call(FF_GET_RANGE, &range).UIntValue == FF_SUCCESS && range.max > range.min) {
      w.min = range.min;
      w.max = range.max;
    }
    ReadChangeableParts(call, kChangeableParts, &w);
    widgets.push_back(std::move(w));
  }
  return widgets;
}

std::vector<PanelSection> PanelSections(const std::vector<PanelWidget>& widgets) {
  // Starting with one section of empty group name puts ungrouped parameters first wherever they
  // occur. Groups A, none, B, A give the sections none {1}, A {0, 3}, B {2}.
  std::vector<PanelSection> sections(1);
  for (size_t i = 0; i < widgets.size(); ++i) {
    const std::string& group = widgets[i].group;
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const PanelSection& s) { return s.group == group; });
    if (it == sections.end()) it = sections.insert(sections.end(), PanelSection{group, {}});
    it->widgets.push_back(i);
  }
  // Without ungrouped parameters the section made in advance would remain as an empty one.
  if (sections.front().widgets.empty()) sections.erase(sections.begin());
  return sections;
}

std::string DescribePanel(const std::vector<PanelWidget>& widgets) {
  std::string out;
  for (const PanelWidget& w : widgets) {
    std::string line = std::to_string(w.index) + "  " + w.name + "  \"" + w.Shown() + "\"  " +
                       WidgetKindName(w.kind) + "  ";
    switch (w.kind) {
      case WidgetKind::Slider:
      case WidgetKind::Integer:
        line += "range " + Number(w.min) + " .. " + Number(w.max) + "  default " +
                Number(w.defaultValue);
        break;
      case WidgetKind::Checkbox:
        line += std::string("default ") + (w.defaultValue != 0.0f ? "on" : "off");
        break;
      case WidgetKind::Options:
        for (size_t i = 0; i < w.labels.size(); ++i)
          line += (i ? " | " : "") + w.labels[i] + "=" + Number(w.elementValues[i]);
        // Indexing is valid because a widget of this kind has at least one label.
        line += "  default " + w.labels[static_cast<size_t>(w.OptionIndex(w.defaultValue))];
        break;
      case WidgetKind::ReadOnly:
        line += ParamTypeName(w.type);
        if (w.CarriesText()) line += " default \"" + w.defaultText + "\"";
        break;
    }
    if (!w.group.empty()) line += "  group \"" + w.group + "\"";
    if (!w.visible) line += "  hidden";
    out += line + "\n";
  }
  return out;
}

// Two passes let a real name win over another widget's display name, even one with a lower index.
// The pointer leads into the caller's vector and lasts only until that vector is changed; null
// means no match.
const PanelWidget* FindWidget(const std::vector<PanelWidget>& widgets, const std::string& name) {
  for (const PanelWidget& w : widgets)
    if (Lower(w.name) == Lower(name)) return &w;
  for (const PanelWidget& w : widgets)
    if (!w.displayName.empty() && Lower(w.displayName) == Lower(name)) return &w;
  return nullptr;
}

// Writes only the member that fits the type, number or text, and leaves *value alone on failure.
bool ParseWidgetValue(const PanelWidget& w, const std::string& text, WidgetValue* value,
                      std::string* error) {
  if (w.CarriesText()) {
    value->text = text;
    return true;
  }
  const std::string lower = Lower(text);
  if (w.kind == WidgetKind::Checkbox) {
    if (lower == "on" || lower == "true" || lower == "1" || lower == "yes") {
      value->number = 1.0f;
      return true;
    }
    if (lower == "off" || lower == "false" || lower == "0" || lower == "no") {
      value->number = 0.0f;
      return true;
    }
    *error = "'" + w.name + "' is on or off, not '" + text + "'";
    return false;
  }
  if (w.kind == WidgetKind::Options) {
    size_t index = 0;
    if (!ParseOptionValue(w.name, w.labels, text, &index, error)) return false;
    value->number = w.elementValues[index];
    return true;
  }
  float v = 0.0f;
  if (!ParseNumberValue(w.name, text, w.min, w.max, w.kind != WidgetKind::ReadOnly, &v, error))
    return false;
  // "2.0" passes as a whole number, "2.5" does not.
  if (w.kind == WidgetKind::Integer && v != std::round(v)) {
    *error = "'" + w.name + "' takes a whole number, not '" + text + "'";
    return false;
  }
  value->number = v;
  return true;
}

std::string FormatWidgetValue(const PanelWidget& w, const WidgetValue& value) {
  if (w.CarriesText()) return value.text;
  switch (w.kind) {
    case WidgetKind::Checkbox: return value.number != 0.0f ? "1" : "0";
    case WidgetKind::Options: {
      // A value that is no element's is shown as it is.
      const size_t e = static_cast<size_t>(w.OptionIndex(value.number));
      // The nearest element counts only on an exact match: with elements 0 and 1, a value of 0.5
      // finds element 0 but is written as "0.5".
      return w.elementValues[e] == value.number ? w.labels[e] : Number(value.number);
    }
    case WidgetKind::Integer: return std::to_string(std::lround(value.number));
    default: return Number(value.number);
  }
}

std::string RenderCommandLine(const std::string& pluginPath,
                              const std::vector<PanelWidget>& widgets,
                              const std::vector<WidgetValue>& values) {
  std::string line = "fxhost render " + ShellWord(pluginPath);
  for (size_t i = 0; i < widgets.size() && i < values.size(); ++i) {
    const PanelWidget& w = widgets[i];
    if (w.kind == WidgetKind::ReadOnly) continue;
    WidgetValue def;
    def.number = w.defaultValue;
    const std::string now = FormatWidgetValue(w, values[i]);
    // Comparing the formatted texts rather than the floats leaves out a setting that would print
    // just like the default.
    if (now == FormatWidgetValue(w, def)) continue;
    // Name and value are quoted together as one word, so a parameter "Blend Mode" set to Add gives
    // 'Blend Mode=Add'.
    line += " --set " + ShellWord(w.name + "=" + now);
  }
  return line;
}

}  // namespace fxhost
