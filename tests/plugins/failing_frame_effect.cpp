// An effect that instantiates and then fails every frame it is asked for,
// drawing nothing: what a host sees of a plugin that cannot draw at a size.
#include <memory>

#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/ffglqsPlugin.h"
#include "testpluginshaders.h"

namespace {

class FailingFrameEffect : public ffglqs::Effect {
 public:
  FailingFrameEffect() { SetFragmentShader(std::string(testglsl::passthrough_effect)); }
  FFUInt32 Render(ProcessOpenGLStruct*) override { return FF_FAIL; }
};

std::unique_ptr<CFFGLPlugin> Create() { return std::make_unique<FailingFrameEffect>(); }

const CFFGLPluginInfo g_pluginInfo(Create, "QTFF", "Failing Frames", 2, 1, 1, 0, FF_EFFECT, "",
                                   "");

}  // namespace
