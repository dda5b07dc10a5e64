// Registers Qiv Glorp with the kit when the library loads.
#include "effects/glorp/Glorp.h"
#include "ffgl/FFGLPluginInfo.h"

namespace {

std::unique_ptr<CFFGLPlugin> CreateGlorp() { return std::make_unique<Glorp>(); }

const CFFGLPluginInfo g_pluginInfo(CreateGlorp, "QZGR", "Qiv Glorp", 2, 1, QIV_VERSION_MAJOR,
                                   QIV_VERSION_MINOR, FF_EFFECT, "",
                                   "");

}  // namespace
