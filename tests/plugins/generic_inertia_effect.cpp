// The framework's generic displacement, written out as colour.
#include <memory>

#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/FinishingEffects.h"

namespace {

std::unique_ptr<CFFGLPlugin> Create() { return std::make_unique<testfx::GenericInertiaProbe>(); }

const CFFGLPluginInfo g_pluginInfo(Create, "QTGI", "Generic Inertia", 2, 1, 1, 0, FF_EFFECT, "",
                                   "");

}  // namespace
