// Two past frames, captured at the interval of its "Delay" parameter.
#include <memory>

#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/FacilityEffects.h"

namespace {

std::unique_ptr<CFFGLPlugin> Create() { return std::make_unique<testfx::HistoryEcho>(true); }

const CFFGLPluginInfo g_pluginInfo(Create, "QTHD", "History Delay", 2, 1, 1, 0, FF_EFFECT, "",
                                   "");

}  // namespace
