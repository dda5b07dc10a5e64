// Two triangles over clip space. Each vertex is a 2D texture coordinate then
// a 3D position; attribute 0 is the position (vPosition), 1 the coordinate (vUV).
#pragma once
#include "ffgl/FFGLObjects.h"

namespace ffglex {

class FFGLScreenQuad {
 public:
  bool Initialise();
  void Draw() const;
  // `count` instances of the quad; the vertex stage places each one.
  void DrawInstanced(GLsizei count) const;
  void Release();
  bool IsReady() const { return static_cast<bool>(vao); }

 private:
  GLVertexArray vao;
  GLBuffer vbo;
};

}  // namespace ffglex
