/*
 * Turns the words of a command line into stored values by way of a table of options, and words the
 * messages for what it can't accept. Each factory returns an Option whose apply closure keeps the
 * caller's output pointers, so those must stay valid until parsing is done. The parser finds the
 * option by name, settles which word is its value and calls apply; the closure only accepts or
 * refuses, and the parser builds the message from the option's takes text. Values stored before a
 * mistake is met stay stored.
 */
#include "tools/fxhost/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace fxhost {

namespace {

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for the negative values a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Levenshtein distance kept in a single row: after round i, row[j] is the cost of turning the
// first i characters of a into the first j of b. Two swapped letters cost 2, so "fsp" is 2 away
// from "fps". With an empty a the result is the length of b.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is needed once more, as the diagonal of the next column, so it is saved
      // before being overwritten.
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::string Range(double lo, double hi) { return "from " + NumberText(lo) + " to " + NumberText(hi); }

}  // namespace

// Whole numbers are printed in full because %g keeps six digits and would show 1234567 as
// 1.23457e+06. For other values that rounding helps: a float 0.99, which is really 0.9900000095,
// reads 0.99.
std::string NumberText(double v) {
  char text[32];
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(text, sizeof text, "%.0f", v);
  else
    std::snprintf(text, sizeof text, "%g", v);
  return text;
}

bool ParseWholeNumber(const std::string& text, long lo, long hi, long* out) {
  // The pattern is checked first because strtol alone would skip leading blanks and stop quietly
  // at the first character that is no digit.
  static const std::regex kWhole("[+-]?[0-9]{1,12}");
  if (!std::regex_match(text, kWhole)) return false;
  // Twelve digits can be too many for a 32-bit long; strtol then returns the nearest limit, which
  // the range check refuses unless the range reaches that far.
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseDecimal(const std::string& text, double lo, double hi, double* out) {
  // Takes "5." and ".5" but not a lone "."; at least one digit is required.
  static const std::regex kDecimal("[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?");
  if (!std::regex_match(text, kDecimal)) return false;
  const double v = std::strtod(text.c_str(), nullptr);
  // "1e999" fits the pattern but overflows to infinity, so the finite test is needed even when the
  // caller passes an unlimited range.
  if (!std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseOptionValue(const std::string& parameter, const std::vector<std::string>& labels,
                      const std::string& text, size_t* index, std::string* error) {
  // Labels are tried before element numbers, so a label that is itself a number, say "2", wins
  // over the element at that position.
  for (size_t i = 0; i < labels.size(); ++i)
    if (Lower(labels[i]) == Lower(text)) {
      *index = i;
      return true;
    }
  // With no labels the upper limit is -1, so no number is accepted either.
  long element = 0;
  if (ParseWholeNumber(text, 0, static_cast<long>(labels.size()) - 1, &element)) {
    *index = static_cast<size_t>(element);
    return true;
  }
  *error = WithClosest("'" + parameter + "' has no option '" + text + "'", text, labels, true);
  return false;
}

bool ParseNumberValue(const std::string& parameter, const std::string& text, float min,
                      float max, bool ranged, float* value, std::string* error) {
  double number = 0.0;
  // Parsed without limits so that text that is no number and a number out of range get different
  // messages.
  if (!ParseDecimal(text, -HUGE_VAL, HUGE_VAL, &number)) {
    *error = "'" + parameter + "' takes a number, not '" + text + "'";
    return false;
  }
  // Narrowed before the comparison because the limits are floats: 0.7 as a double is slightly
  // above 0.7f, and a maximum of 0.7f would otherwise refuse "0.7".
  const float v = static_cast<float>(number);
  if (ranged && (v < min || v > max)) {
    *error = "'" + parameter + "' takes " + NumberText(min) + " .. " + NumberText(max) +
             ", not " + text;
    return false;
  }
  *value = v;
  return true;
}

Option Flag(const std::string& name, bool* out) {
  return {name, Option::Value::None, "", [out](const std::string&) {
            *out = true;
            return true;
          }};
}

// The limits must fit an int, since the accepted long is cast to one.
Option WholeNumber(const std::string& name, long lo, long hi, int* out) {
  return {name, Option::Value::Required, "a whole number " + Range(lo, hi),
          [=](const std::string& text) {
            long v = 0;
            if (!ParseWholeNumber(text, lo, hi, &v)) return false;
            *out = static_cast<int>(v);
            return true;
          }};
}

Option Number(const std::string& name, double lo, double hi, double* out) {
  return {name, Option::Value::Required, "a number " + Range(lo, hi),
          [=](const std::string& text) { return ParseDecimal(text, lo, hi, out); }};
}

Option Number(const std::string& name, double lo, double hi, float* out) {
  return {name, Option::Value::Required, "a number " + Range(lo, hi),
          [=](const std::string& text) {
            double v = 0.0;
            if (!ParseDecimal(text, lo, hi, &v)) return false;
            *out = static_cast<float>(v);
            return true;
          }};
}

Option Text(const std::string& name, const std::string& what, std::string* out) {
  return {name, Option::Value::Required, what, [out](const std::string& text) {
            // Reached by "--name=", or by an empty word given as the value.
            if (text.empty()) return false;
            *out = text;
            return true;
          }};
}

Option Size(const std::string& name, int lo, int hi, int* width, int* height) {
  return {name, Option::Value::Required,
          "WxH with each side " + Range(lo, hi), [=](const std::string& text) {
            // Splits at the first 'x'. In "640x360x2" the second part is "360x2", which is no
            // whole number, so the text is refused. Both sides are parsed before either is stored,
            // so a refusal leaves width and height as they were.
            const size_t x = text.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !ParseWholeNumber(text.substr(0, x), lo, hi, &w) ||
                !ParseWholeNumber(text.substr(x + 1), lo, hi, &h))
              return false;
            *width = static_cast<int>(w);
            *height = static_cast<int>(h);
            return true;
          }};
}

Option Colour(const std::string& name, float rgb[3], bool* given) {
  return {name, Option::Value::Required, "a colour RRGGBB (six hex digits)",
          [=](const std::string& text) {
            const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
            if (hex.size() != 6 ||
                hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
              return false;
            // Red is in the top byte, hence the shifts 16, 8 and 0: "FF8000" gives 255, 128 and 0,
            // that is 1.0, about 0.502 and 0.0.
            const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
            for (int c = 0; c < 3; ++c)
              rgb[c] = static_cast<float>((v >> (16 - 8 * c)) & 0xFFu) / 255.0f;
            *given = true;
            return true;
          }};
}

Option NameValue(const std::string& name,
                 std::vector<std::pair<std::string, std::string>>* out) {
  return {name, Option::Value::Required, "NAME=VALUE", [out](const std::string& text) {
            // Only the first '=' separates, so "A=b=c" gives the name "A" and the value "b=c". A
            // name given twice yields two entries.
            const size_t eq = text.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
            out->emplace_back(text.substr(0, eq), text.substr(eq + 1));
            return true;
          }};
}

// Expects argv to begin at the first argument, without a program or command name, and *plugin to
// be empty, as any text in it counts as a plugin already given. Options apply from left to right,
// so a later value of the same number or text option replaces the earlier one.
bool ParseCommandLine(int argc, char** argv, const std::vector<Option>& options,
                      std::string* plugin, std::string* error) {
  auto find = [&](const std::string& name) -> const Option* {
    for (const Option& o : options)
      if (o.name == name) return &o;
    return nullptr;
  };
  auto broken = [&](const Option& o, const std::string& value) {
    *error = o.name + " takes " + o.takes + ", not '" + value + "'";
    return false;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    // A lone "-" is too short for an option and is taken as the plugin path.
    if (word.size() < 2 || word[0] != '-') {
      if (!plugin->empty()) {
        *error = "one plugin only; '" + word + "' is extra";
        return false;
      }
      *plugin = word;
      continue;
    }
    const size_t eq = word.find('=');
    // Without an '=' the position is npos, and substr then takes the whole word.
    const std::string name = word.substr(0, eq);
    const Option* o = find(name);
    if (!o) {
      std::vector<std::string> names;
      for (const Option& candidate : options) names.push_back(candidate.name);
      const std::vector<std::string> near = ClosestNames(name, names);
      *error = "unknown option '" + name + "'" +
               (near.empty() ? std::string(" (fxhost alone lists the commands; a command alone, its options)")
                             : " (did you mean " + near.front() + "?)");
      return false;
    }
    std::string value;
    if (eq != std::string::npos) {
      if (o->value == Option::Value::None) {
        *error = o->name + " takes no value, not '" + word.substr(eq + 1) + "'";
        return false;
      }
      value = word.substr(eq + 1);
    } else if (o->value == Option::Value::Required) {
      // The next word is no value when it is another option's name: a value
      // left out there would take that option away with it.
      const std::string next = i + 1 < argc ? argv[i + 1] : "";
      // The next word is cut at its '=' before the lookup, so "--size=640x360" is recognised too.
      // A word such as "-5" names no option and is taken as the value.
      if (i + 1 >= argc || find(next.substr(0, next.find('=')))) {
        *error = o->name + " needs a value: " + o->takes +
                 (i + 1 < argc ? " ('" + next + "' is an option)" : "");
        return false;
      }
      value = argv[++i];
    } else if (o->value == Option::Value::Optional && i + 1 < argc) {
      // An optional value is the next word only when it cannot be anything
      // else: not an option and not the plugin (a path to a library).
      const std::string next = argv[i + 1];
      // A word with a slash or backslash, or one ending in .so, .dll or .bundle, is left to be the
      // plugin: after such an option "fast" becomes its value, while "glorp.so" does not.
      static const std::regex kLibrary(R"(.*([/\\]|\.(so|dll|bundle)$).*)", std::regex::icase);
      if (!next.empty() && next[0] != '-' && !std::regex_match(next, kLibrary)) value = argv[++i];
    }
    if (!o->apply(value)) return broken(*o, value);
  }
  if (plugin->empty()) {
    *error = "no plugin given";
    return false;
  }
  return true;
}

std::vector<std::string> ClosestNames(const std::string& name,
                                      const std::vector<std::string>& candidates) {
  const std::string key = Lower(name);
  std::vector<std::pair<size_t, std::string>> scored;
  for (const std::string& c : candidates) {
    // Names of up to 8 characters may differ by 2 edits, and one of 12 by 4. The prefix rule
    // catches shortened names: "--ou" is 4 edits from "--output" but begins it. An empty name is a
    // prefix of all candidates.
    const size_t d = EditDistance(key, Lower(c));
    // Close enough to be a slip, or a prefix of it.
    if (d <= std::max<size_t>(2, key.size() / 3) || Lower(c).rfind(key, 0) == 0)
      scored.emplace_back(d, c);
  }
  // Stable, so candidates at equal distance keep the order of the caller's table.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < scored.size() && i < 3; ++i) out.push_back(scored[i].second);
  return out;
}

std::string WithClosest(std::string message, const std::string& name,
                        const std::vector<std::string>& candidates, bool quote) {
  const std::vector<std::string> near = ClosestNames(name, candidates);
  // Nothing near: what there is to choose from.
  message += near.empty() ? " (there are:" : " (closest:";
  // When nothing is near, the whole candidate list is printed, without the limit of three.
  for (const std::string& n : near.empty() ? candidates : near)
    message += quote ? " \"" + n + "\"" : " " + n;
  return message + ")";
}

}  // namespace fxhost
