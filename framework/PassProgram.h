// A program of the framework with its uniform table.
#pragma once
#include "ffgl/FFGLShader.h"
#include "framework/UniformTable.h"

namespace fx {

struct PassProgram {
  const char* name;
  ffglex::FFGLShader shader;
  UniformTable uniforms;
  bool failed = false;  // first-use programs: a failed build is not retried

  bool Ready() const { return shader.IsReady(); }
  GLuint Id() const { return shader.GetGLID(); }
  GLint operator[](const char* uniform) const { return uniforms[uniform]; }
  void Release() {
    shader.FreeGLResources();
    uniforms.Clear();
  }
};

}  // namespace fx
