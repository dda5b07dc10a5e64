// A copy effect that takes at least kSlowEffectFrameMs per frame: a known
// upper bound on the rate a host can show its frames at.
#include <chrono>
#include <memory>
#include <thread>

#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/FFGLScopedBindings.h"
#include "ffgl/ffglqsPlugin.h"
#include "testpluginshaders.h"
#include "tests/plugins/SlowEffect.h"

namespace {

class SlowEffect : public ffglqs::Effect {
 public:
  SlowEffect() { SetFragmentShader(std::string(testglsl::passthrough_effect)); }

  FFUInt32 Render(ProcessOpenGLStruct* pGL) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(testfx::kSlowEffectFrameMs));
    if (!pGL || pGL->numInputTextures < 1 || !pGL->inputTextures || !pGL->inputTextures[0])
      return FF_FAIL;
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding texture(pGL->inputTextures[0]->Handle);
    GetQuad().Draw();
    return FF_SUCCESS;
  }
};

std::unique_ptr<CFFGLPlugin> Create() { return std::make_unique<SlowEffect>(); }

const CFFGLPluginInfo g_pluginInfo(Create, "QTSL", "Slow Copy", 2, 1, 1, 0, FF_EFFECT, "", "");

}  // namespace
