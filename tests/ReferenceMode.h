// Whether the reference tests compare against the committed references or
// rewrite them, from QIV_UPDATE_REFERENCES: only "1" rewrites (what
// tools/update-references.sh sets); unset or empty compares. Any other value
// ("0", "no", "true") is a mistake the tests stop on: taken as "rewrite" it
// would replace every reference and pass, taken as "compare" it would hide
// that the references were not rewritten.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>

namespace reftest {

enum class ReferenceMode { Compare, Rewrite, Invalid };

inline ReferenceMode ReferenceModeOf(const char* value) {
  if (value == nullptr || value[0] == '\0') return ReferenceMode::Compare;
  return std::strcmp(value, "1") == 0 ? ReferenceMode::Rewrite : ReferenceMode::Invalid;
}

inline ReferenceMode ReferenceModeFromEnvironment() {
  return ReferenceModeOf(std::getenv("QIV_UPDATE_REFERENCES"));
}

// The failure message for an Invalid mode.
inline std::string InvalidReferenceModeMessage() {
  const char* value = std::getenv("QIV_UPDATE_REFERENCES");
  return std::string("QIV_UPDATE_REFERENCES=\"") + (value ? value : "") +
         "\": only 1 rewrites the references; unset it to compare with them";
}

}  // namespace reftest
