// Programs compiled through the kit. Identical texts in one GL context share
// one program, reference-counted across instances.
#pragma once
#include <string>

#include "ffgl/FFGLLoader.h"

namespace ffglex {

class FFGLShader {
 public:
  FFGLShader() = default;
  ~FFGLShader();  // makes no GL call; FreeGLResources must have run
  FFGLShader(FFGLShader&& other) noexcept;
  FFGLShader& operator=(FFGLShader&& other) noexcept;
  FFGLShader(const FFGLShader&) = delete;
  FFGLShader& operator=(const FFGLShader&) = delete;

  // Compiles and links, or takes the cached program for the same texts in the
  // current context. Errors are logged with their stage's prefix.
  bool Compile(const std::string& vertexText, const std::string& fragmentText);
  // Drops this reference; the program is deleted with its last reference.
  void FreeGLResources();

  bool IsReady() const { return program != 0; }
  GLuint GetGLID() const { return program; }
  GLint FindUniform(const char* name) const {
    return program ? glGetUniformLocation(program, name) : -1;
  }

 private:
  GLuint program = 0;
  void* context = nullptr;  // the GL context the program lives in
};

// Number of references the cache holds for a program name of the current
// context (0 when unknown).
int ProgramCacheRefCount(GLuint program);

// The kit's log line: debugger output and standard output.
void KitLog(const std::string& line);

}  // namespace ffglex
