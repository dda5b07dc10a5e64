// The input with only the Studio 3D stage on top.
#include <memory>

#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/FinishingEffects.h"

namespace {

std::unique_ptr<CFFGLPlugin> Create() { return std::make_unique<testfx::Studio3DProbe>(); }

const CFFGLPluginInfo g_pluginInfo(Create, "QTSD", "Studio 3D Probe", 2, 1, 1, 0, FF_EFFECT, "",
                                   "");

}  // namespace
