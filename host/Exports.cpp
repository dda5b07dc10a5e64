// The two symbols a plugin library exports.
#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/PluginMain.h"

#ifdef _WIN32
// C linkage keeps the exported name unmangled, so a host can look it up by name.
#define FF_EXPORT extern "C" __declspec(dllexport)
#else
// Keeps the symbol exported even when the build hides symbols by default.
#define FF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue,
                                   FFInstanceID instanceID) {
  return ffgl::PlugMain(functionCode, inputValue, instanceID);
}

FF_EXPORT void FF_CALL SetLogCallback(PFNLog callback) { ffgl::StoreLogCallback(callback); }
