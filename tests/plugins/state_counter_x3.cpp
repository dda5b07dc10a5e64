// Three state passes per frame.
#include <memory>

#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/FacilityEffects.h"

namespace {

// Three iterations make a frame's pass sequence read 123, and its count grow by three a frame.
std::unique_ptr<CFFGLPlugin> Create() { return std::make_unique<testfx::StateCounter>(3); }

const CFFGLPluginInfo g_pluginInfo(Create, "QTS3", "State Counter x3", 2, 1, 1, 0, FF_EFFECT,
                                   "", "");

}  // namespace
