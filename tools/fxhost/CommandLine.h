// The command line of every fxhost command: one table of options, each with
// the rule its value must keep, read by one parser. A broken rule is one line
// that names the option, the value given and what it takes, e.g.
//   --fps takes a number from 1 to 1000, not 'fast'
// Values follow the option as the next word or after '=' (--size=640x360).
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fxhost {

struct Option {
  enum class Value { None, Required, Optional };
  std::string name;  // "--fps"
  Value value = Value::None;
  // What a value must be, for messages: "a number from 1 to 1000".
  std::string takes;
  // Stores the value; false when it breaks the rule. For Value::None the text
  // is empty; for Value::Optional it is empty when no value was given.
  std::function<bool(const std::string&)> apply;
};

// Parses `args` against `options`. Words that are not options are the
// plugin path (exactly one). False with one line in *error on the first
// mistake.
bool ParseCommandLine(int argc, char** argv, const std::vector<Option>& options,
                      std::string* plugin, std::string* error);

// Rules for values, shared by every command so that the same option always
// takes the same values and says so in the same words.
Option Flag(const std::string& name, bool* out);
Option WholeNumber(const std::string& name, long lo, long hi, int* out);
Option Number(const std::string& name, double lo, double hi, double* out);
Option Number(const std::string& name, double lo, double hi, float* out);
Option Text(const std::string& name, const std::string& what, std::string* out);
// WxH, each side within [lo, hi].
Option Size(const std::string& name, int lo, int hi, int* width, int* height);
// RRGGBB (a leading '#' allowed) into rgb in 0..1; *given set true.
Option Colour(const std::string& name, float rgb[3], bool* given);
// NAME=VALUE, neither empty, appended in order.
Option NameValue(const std::string& name,
                 std::vector<std::pair<std::string, std::string>>* out);

// The whole text as a whole number / a finite decimal number within [lo, hi]:
// digits (and one sign, a point and an exponent for numbers) only, so "1e3"
// is no whole number, and "0x10", "inf" or " 5" are no numbers.
bool ParseWholeNumber(const std::string& text, long lo, long hi, long* out);
bool ParseDecimal(const std::string& text, double lo, double hi, double* out);

// A parameter's value as --set gives it, the same in every command: an
// option by its label (any case) or its element number; a number within
// [min, max] (a host's value would be clamped by the plugin, but on the
// command line a value out of range is a typo). `ranged` false: any number.
bool ParseOptionValue(const std::string& parameter, const std::vector<std::string>& labels,
                      const std::string& text, size_t* index, std::string* error);
bool ParseNumberValue(const std::string& parameter, const std::string& text, float min,
                      float max, bool ranged, float* value, std::string* error);

// A number for messages: 1000, 0.99, 16384.
std::string NumberText(double v);

// Up to three names nearest to `name` (case-insensitive edit distance),
// for "did you mean" messages.
std::vector<std::string> ClosestNames(const std::string& name,
                                      const std::vector<std::string>& candidates);

// `message` followed by " (closest: a b c)" when some of `candidates` are
// near `name`, else by " (there are: ...)" and every candidate; `quote` puts
// each in double quotes.
std::string WithClosest(std::string message, const std::string& name,
                        const std::vector<std::string>& candidates, bool quote);

}  // namespace fxhost
