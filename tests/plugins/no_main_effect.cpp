// A test effect whose GLSL has no "void main()": its main program cannot be
// built, so every instantiation must fail and leave nothing behind.
#include <memory>

#include "ffgl/FFGLPluginInfo.h"
#include "framework/FXBase.h"
#include "testpluginshaders.h"

namespace {

class NoMainEffect : public fx::FXBase {
 public:
  NoMainEffect() {
    AddParam(ffglqs::ParamRange::Create("Amount", 0.5f, {0.0f, 1.0f}));
    SetupEffect(testglsl::no_main_effect, /*studio3D=*/0, /*autoMaterial=*/0, /*maskKind=*/0);
  }
};

std::unique_ptr<CFFGLPlugin> CreateNoMainEffect() { return std::make_unique<NoMainEffect>(); }

const CFFGLPluginInfo g_pluginInfo(CreateNoMainEffect, "QZNM", "No Main Effect", 2, 1, 1, 0,
                                   FF_EFFECT, "", "");

}  // namespace
