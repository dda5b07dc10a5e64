// Sets or removes an environment variable for one scope; the variable's
// earlier state comes back at the end.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

namespace testenv {

class ScopedEnv {
 public:
  // A null value removes the variable.
  ScopedEnv(const char* variable, const char* value) : name(variable) {
    if (const char* old = std::getenv(variable)) saved = old;
    Set(value);
  }
  ~ScopedEnv() { Set(saved ? saved->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const char* value) {
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }

 private:
  std::string name;
  std::optional<std::string> saved;
};

}  // namespace testenv
