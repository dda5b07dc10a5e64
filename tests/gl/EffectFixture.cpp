#include "tests/gl/EffectFixture.h"

#include <string>

#include "tools/hostlib/GLDebug.h"
#include "tools/hostlib/GLState.h"

namespace gltest {

void EffectTest::SetUp() {
  std::string error;
  ASSERT_TRUE(gl.Create(&error)) << error;
  fxhost::WatchGLErrors();
}

FFUInt32 EffectTest::Frame(fx::FXBase& effect, const fxhost::InputTexture* input,
                           fxhost::HostFramebuffer& fb, double time) {
  return RunHostFrame(effect, input, fb, time);
}

FFUInt32 RunHostFrame(fx::FXBase& effect, const fxhost::InputTexture* input,
                      fxhost::HostFramebuffer& fb, double time) {
  fxhost::WatchGLErrors();
  glBindFramebuffer(GL_FRAMEBUFFER, fb.Name());
  glViewport(0, 0, static_cast<GLsizei>(fb.Width()), static_cast<GLsizei>(fb.Height()));
  effect.SetTime(time);
  const fxhost::GLStateSnapshot before = fxhost::CaptureGLState();
  FFGLTextureStruct desc{};
  FFGLTextureStruct* inputs[1] = {&desc};
  ProcessOpenGLStruct frame{0, inputs, fb.Name()};
  if (input) {
    desc = input->Description();
    frame.numInputTextures = 1;
  }
  const FFUInt32 status = effect.ProcessOpenGL(&frame);
  for (const std::string& e : fxhost::TakeGLErrors()) ADD_FAILURE() << "GL error: " << e;
  for (const std::string& d : fxhost::CompareGLState(before, fxhost::CaptureGLState()))
    ADD_FAILURE() << "state changed: " << d;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return status;
}

TexelGrid ReadTarget(const fx::RenderTarget& target) {
  TexelGrid grid;
  grid.width = target.Width();
  grid.height = target.Height();
  grid.texels.resize(static_cast<size_t>(grid.width) * grid.height);
  GLint texture = 0, packBuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, target.Texture());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, grid.texels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  return grid;
}

}  // namespace gltest
