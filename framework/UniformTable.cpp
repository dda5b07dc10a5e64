/*
 * Lists a linked program's active uniforms with their locations and finds them by linear search;
 * program 0 leaves the list empty, so every lookup gives -1.
 */
#include "framework/UniformTable.h"

#include <cstring>

namespace fx {

void UniformTable::Read(GLuint program) {
  entries.clear();
  if (!program) return;
  GLint count = 0, maxLength = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  std::vector<char> name(static_cast<size_t>(maxLength > 0 ? maxLength : 1) + 1);
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()),
                       &length, &size, &type, name.data());
    std::string text(name.data(), static_cast<size_t>(length));
    // Arrays report "name[0]"; the plain name addresses the first element.
    const size_t bracket = text.find("[0]");
    // Cut only where the first "[0]" ends the name: "weights[0]" becomes "weights", but
    // "lights[0].color" stays whole.
    if (bracket != std::string::npos && bracket + 3 == text.size()) text.resize(bracket);
    const GLint location = glGetUniformLocation(program, text.c_str());
    // Uniforms inside a uniform block are active but have no location, so they are left out and
    // look up as -1.
    if (location >= 0) entries.push_back({std::move(text), location});
  }
}

GLint UniformTable::operator[](const char* name) const {
  for (const Entry& e : entries)
    if (std::strcmp(e.name.c_str(), name) == 0) return e.location;
  return -1;
}

}  // namespace fx
