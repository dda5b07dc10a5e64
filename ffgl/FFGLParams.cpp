/*
 * Holds a parameter's number between the host's writes and the plugin's reads, and turns it into
 * display text. Writes go through SetValue, which takes its limits from the virtual GetMin and
 * GetMax, so ranges and label lists share one clamp. An option keeps its index as a float and
 * rounds it back when a label is needed.
 */
#include "ffgl/FFGLParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ffglqs {

// displayName copies the member, since the argument has been moved from by then; this relies on
// name being declared first.
Param::Param(std::string paramName, FFUInt32 paramType, float defaultVal)
    : name(std::move(paramName)), displayName(name), type(paramType),
      defaultValue(defaultVal), value(defaultVal) {}

bool Param::SetValue(float v) {
  if (!std::isfinite(v)) return false;
  // With a range of 1 to 24, 30 becomes 24 and 0.2 becomes 1; with five labels the upper limit is
  // 4.
  value = std::min(std::max(v, GetMin()), GetMax());
  return true;
}

std::string Param::DisplayText() const {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string paramName, float paramDefault,
                                               Range r) {
  return std::make_shared<ParamRange>(std::move(paramName), paramDefault, r);
}

ParamRange::ParamRange(std::string paramName, float paramDefault, Range r)
    : Param(std::move(paramName), FF_TYPE_STANDARD, paramDefault), range(r) {}

std::shared_ptr<ParamOption> ParamOption::Create(std::string paramName,
                                                 std::vector<Option> opts,
                                                 unsigned defaultOption) {
  return std::make_shared<ParamOption>(std::move(paramName), std::move(opts), defaultOption);
}

ParamOption::ParamOption(std::string paramName, std::vector<Option> opts, unsigned defaultOption)
    : Param(std::move(paramName), FF_TYPE_OPTION, static_cast<float>(defaultOption)),
      options(std::move(opts)) {}

float ParamOption::GetMax() const {
  return options.empty() ? 0.0f : static_cast<float>(options.size() - 1);
}

size_t ParamOption::GetSelectedIndex() const {
  if (options.empty()) return 0;
  // A stored 2.6 selects index 3. The clamp also covers a default index past the list, which the
  // constructor stores as given.
  const long i = std::lround(GetValue());
  return static_cast<size_t>(std::clamp<long>(i, 0, static_cast<long>(options.size()) - 1));
}

std::string ParamOption::DisplayText() const {
  if (options.empty()) return std::string();
  return options[GetSelectedIndex()].name;
}

}  // namespace ffglqs
