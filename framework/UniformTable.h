// Uniform locations of one program, read once after link from the program's
// active uniforms. Per frame only values are set: a lookup here is a string
// compare over a short list, never a GL query.
#pragma once
#include <string>
#include <vector>

#include "ffgl/FFGLLoader.h"

namespace fx {

class UniformTable {
 public:
  void Read(GLuint program);
  void Clear() { entries.clear(); }
  // -1 when the program has no active uniform of that name (the compiler may
  // have removed one it never reads); GL ignores -1.
  GLint operator[](const char* name) const;

 private:
  struct Entry {
    std::string name;
    GLint location;
  };
  std::vector<Entry> entries;
};

}  // namespace fx
