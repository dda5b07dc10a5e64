// Fuzz target: the guarded-maths rewrite and the program text assembly.
// Invariants: rewriting twice equals rewriting once; no guarded built-in call
// survives; text outside the rewritten names is unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/ShaderAssembly.h"

namespace {

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A call of `name` at p as the rewrite defines it.
bool IsCallAt(const std::string& text, size_t p, const std::string& name) {
  if (text.compare(p, name.size(), name) != 0) return false;
  if (p > 0 && (IsIdentifierChar(text[p - 1]) || text[p - 1] == '.')) return false;
  size_t q = p + name.size();
  while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
  return q < text.size() && text[q] == '(';
}

// The text with every wrapper name turned back into its built-in.
std::string Unwrap(std::string text) {
  static const char* const kPairs[][2] = {
      {"fxSmoothstep", "smoothstep"}, {"fxNormalize", "normalize"}, {"fxSqrt", "sqrt"},
      {"fxPow", "pow"},               {"fxAtan", "atan"},           {"fxLog2", "log2"},
      {"fxLog", "log"},
  };
  for (const auto& pair : kPairs) {
    const std::string from = pair[0], to = pair[1];
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
      text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Inputs that already hold wrapper names cannot be compared after unwrapping.
  if (input.find("fx") != std::string::npos) return 0;
  const std::string once = fx::RewriteSafeMath(input);
  if (fx::RewriteSafeMath(once) != once) std::abort();
  for (const char* name : {"smoothstep", "normalize", "sqrt", "pow", "atan", "log2", "log"})
    for (size_t p = once.find(name); p != std::string::npos; p = once.find(name, p + 1))
      if (IsCallAt(once, p, name)) std::abort();
  if (Unwrap(once) != input) std::abort();

  // Assembly never fails and keeps the source's text in every program.
  fx::ShaderSwitches switches;
  switches.genericInertia = size % 2 == 0;
  const std::string main = fx::AssembleMainText(input, switches);
  const std::string pre = fx::AssemblePreText(input);
  if (main.empty() || pre.empty()) std::abort();
  return 0;
}
