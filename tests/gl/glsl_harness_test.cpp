// The harness puts back the GL state it touches, so that a GLSL test never
// changes what the next test of the binary starts from.
#include "tests/gl/GlslHarness.h"

namespace {

using glsltest::Program;
using glsltest::Texel;
using glsltest::Texture;
using HarnessTest = glsltest::GlTest;

// Each piece of state is set to a value the draw would not leave by chance, then a second program
// draws and every value is read back.
TEST_F(HarnessTest, DrawRestoresBindingsViewportProgramAndUnits) {
  Program own;
  std::string log;
  ASSERT_TRUE(glsltest::BuildLibraryProgram(own, "void main() { fragColor = vec4(1.0); }\n", &log))
      << log;
  Texture onUnit3 = Texture::Constant(2, 2, {0, 0, 0, 1});
  Texture host = Texture::Constant(4, 4, {0, 0, 0, 0});
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, host.Id(), 0);
  // Four numbers unlike the 2 x 1 grid drawn below, so a viewport left over from the draw shows
  // up.
  glViewport(1, 2, 3, 2);
  glUseProgram(own.Id());
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, onUnit3.Id());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);

  Program pass;
  ASSERT_TRUE(glsltest::BuildLibraryProgram(pass, "void main() { fragColor = gridInput(); }\n", &log))
      << log;
  // The draw binds host to unit 3, where onUnit3 already sits, so that binding has to be displaced
  // and put back.
  const std::vector<Texel> out = glsltest::DrawGrid(pass, 2, 1, {{0.5f, 0, 0, 1}, {0.25f, 0, 0, 1}},
                                                    {{3, host.Id(), nullptr}});
  EXPECT_EQ(out[1], (Texel{0.25f, 0, 0, 1}));

  GLint value = 0, viewport[4] = {0, 0, 0, 0};
  // GL_FRAMEBUFFER bound both targets at once; they are queried separately because a restore could
  // miss one.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(static_cast<GLuint>(value), fbo);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(static_cast<GLuint>(value), fbo);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 1);
  EXPECT_EQ(viewport[1], 2);
  EXPECT_EQ(viewport[2], 3);
  EXPECT_EQ(viewport[3], 2);
  glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  EXPECT_EQ(static_cast<GLuint>(value), own.Id());
  glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  EXPECT_EQ(value, GL_TEXTURE3);
  // This query answers for the active unit only, so it relies on unit 3 being active again.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(static_cast<GLuint>(value), onUnit3.Id());
  glGetIntegerv(GL_PACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 1);

  // Back to the GL defaults; the texture is unbound while unit 3 is still active, before switching
  // to unit 0.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
}

}  // namespace
