// Two past frames captured every 0.1 s.
#include <memory>

#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/FacilityEffects.h"

namespace {

std::unique_ptr<CFFGLPlugin> Create() { return std::make_unique<testfx::HistoryEcho>(false); }

const CFFGLPluginInfo g_pluginInfo(Create, "QTHE", "History Echo", 2, 1, 1, 0, FF_EFFECT, "",
                                   "");

}  // namespace
