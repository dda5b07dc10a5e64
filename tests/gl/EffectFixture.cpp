/*
 * Plays the host for one frame: it binds the host framebuffer, hands the effect a frame
 * description, and turns each GL error and each difference in GL state into a test failure. Frame
 * only forwards to RunHostFrame, which needs a current context; SetUp makes one for tests built on
 * the fixture.
 */
#include "tests/gl/EffectFixture.h"

#include <string>

#include "tools/hostlib/GLDebug.h"
#include "tools/hostlib/GLState.h"
#include "tools/hostlib/TextureReadback.h"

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
  // Taken after the host's own bind, viewport and SetTime, so that only changes made between here
  // and the second capture are reported.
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
  return fxhost::ReadTextureTexels(target.Texture(), target.Width(), target.Height());
}

}  // namespace gltest
