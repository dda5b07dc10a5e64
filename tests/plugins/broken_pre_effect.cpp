// A test effect with a state and a pre-pass whose pre-pass text does not
// compile: the main program and the state program build, then GL
// initialisation fails part-way, so every instantiation must fail and leave
// nothing behind.
#include <memory>

#include "ffgl/FFGLPluginInfo.h"
#include "framework/FXBase.h"
#include "testpluginshaders.h"

namespace {

class BrokenPreEffect : public fx::FXBase {
 public:
  BrokenPreEffect() {
    EnableState(0.5f, 1);
    EnablePre(0.5f, 1036800.0);
    SetupEffect(testglsl::broken_pre_effect, /*studio3D=*/0, /*autoMaterial=*/0, /*maskKind=*/0);
  }
};

std::unique_ptr<CFFGLPlugin> Create() { return std::make_unique<BrokenPreEffect>(); }

const CFFGLPluginInfo g_pluginInfo(Create, "QZBP", "Broken Pre Effect", 2, 1, 1, 0, FF_EFFECT,
                                   "", "");

}  // namespace
