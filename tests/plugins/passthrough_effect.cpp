// A copy effect on the kit alone, without the framework: one draw of the input
// into the host's framebuffer. Benchmarks divide the real effect's frame time
// by this one's, so the driver's per-frame overhead cancels out.
#include <memory>

#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/FFGLScopedBindings.h"
#include "ffgl/ffglqsPlugin.h"
#include "testpluginshaders.h"

namespace {

class PassthroughEffect : public ffglqs::Effect {
 public:
  PassthroughEffect() { SetFragmentShader(std::string(testglsl::passthrough_effect)); }

  FFUInt32 Init() override {
    inputLocation = GetShader().FindUniform("inputTexture");
    maxUVLocation = GetShader().FindUniform("maxUV");
    return FF_SUCCESS;
  }

  FFUInt32 Render(ProcessOpenGLStruct* pGL) override {
    if (!pGL || pGL->numInputTextures < 1 || !pGL->inputTextures || !pGL->inputTextures[0])
      return FF_FAIL;
    const FFGLTextureStruct& input = *pGL->inputTextures[0];
    if (input.Handle == 0 || input.HardwareWidth == 0 || input.HardwareHeight == 0)
      return FF_FAIL;
    glUniform1i(inputLocation, 0);
    glUniform2f(maxUVLocation,
                static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth),
                static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight));
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding texture(input.Handle);
    GetQuad().Draw();
    return FF_SUCCESS;
  }

 private:
  GLint inputLocation = -1;
  GLint maxUVLocation = -1;
};

std::unique_ptr<CFFGLPlugin> CreatePassthrough() { return std::make_unique<PassthroughEffect>(); }

const CFFGLPluginInfo g_pluginInfo(CreatePassthrough, "QZPT", "Passthrough", 2, 1, 1, 0,
                                   FF_EFFECT, "", "");

}  // namespace
