/*
 * Writes named floats as GLSL #define lines and splices them into shader text. They go in after
 * the first line because GLSL allows only comments and white space before #version.
 */
#include "framework/LookConstants.h"

#include <cstdio>

namespace fx {

std::string LookDefines(const LookConstant* constants, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // Nine significant digits give every float back exactly.
    char value[32];
    std::snprintf(value, sizeof value, "%.9g", static_cast<double>(constants[i].value));
    std::string number = value;
    // %.9g prints 2.0f as "2", an int literal in GLSL, so it becomes "2.0"; "1e-05" is already a
    // float.
    if (number.find_first_of(".e") == std::string::npos) number += ".0";
    text += std::string("#define ") + constants[i].name + " " + number + "\n";
  }
  return text;
}

std::string AfterVersion(std::string_view text, const std::string& definitions) {
  const size_t lineEnd = text.find('\n');
  const size_t split = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
  return std::string(text.substr(0, split)) + definitions + std::string(text.substr(split));
}

}  // namespace fx
