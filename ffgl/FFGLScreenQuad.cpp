/*
 * Uploads six interleaved vertices once and replays them from a vertex array. Initialise must
 * succeed in a current GL context before either draw does anything; Release returns the quad to
 * that empty state.
 */
#include "ffgl/FFGLScreenQuad.h"

#include "ffgl/FFGLScopedBindings.h"

namespace ffglex {

namespace {
// u, v, x, y, z
const GLfloat kQuad[6][5] = {
    {0.f, 0.f, -1.f, -1.f, 0.f}, {1.f, 0.f, 1.f, -1.f, 0.f}, {1.f, 1.f, 1.f, 1.f, 0.f},
    {0.f, 0.f, -1.f, -1.f, 0.f}, {1.f, 1.f, 1.f, 1.f, 0.f},  {0.f, 1.f, -1.f, 1.f, 0.f},
};
}  // namespace

bool FFGLScreenQuad::Initialise() {
  // Dropping the old objects first lets a repeated Initialise start from empty.
  Release();
  vao = MakeVertexArray();
  vbo = MakeBuffer();
  if (!vao || !vbo) {
    Release();
    return false;
  }
  // The VAO records the attribute setup below, so it must be bound first.
  ScopedVAOBinding vaoBinding(vao.Get());
  ScopedVBOBinding vboBinding(vbo.Get());
  glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  const GLsizei stride = 5 * sizeof(GLfloat);
  glEnableVertexAttribArray(0);
  // Position follows u and v: byte 8 of each 20-byte vertex.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  return true;
}

void FFGLScreenQuad::Draw() const {
  if (!vao) return;
  ScopedVAOBinding vaoBinding(vao.Get());
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void FFGLScreenQuad::DrawInstanced(GLsizei count) const {
  if (!vao || count < 1) return;
  ScopedVAOBinding vaoBinding(vao.Get());
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, count);
}

void FFGLScreenQuad::Release() {
  vao.Reset();
  vbo.Reset();
}

}  // namespace ffglex
