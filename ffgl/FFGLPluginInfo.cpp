/*
 * Builds the plugin record in the form the host reads and publishes its address in a process-wide
 * atomic pointer. The constructor fills both structs before publishing, and the destructor
 * withdraws the record. The log callback is kept the same way.
 */
#include "ffgl/FFGLPluginInfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
// Constant initialisation sets this to null before dynamic static initialisers run, so it cannot
// wipe out a registration made by one.
std::atomic<const CFFGLPluginInfo*> g_registered{nullptr};
std::atomic<PFNLog> g_logCallback{nullptr};

void CopyPadded(char* dst, size_t size, const char* src) {
  // Zeroing first pads a short source; one that fills the field leaves no terminator.
  std::memset(dst, 0, size);
  if (src) std::memcpy(dst, src, std::min(size, std::strlen(src)));
}
}  // namespace

CFFGLPluginInfo::CFFGLPluginInfo(FFGLPluginFactory pluginFactory, const char* uniqueId,
                                 const char* pluginName, unsigned apiMajor, unsigned apiMinor,
                                 unsigned pluginMajor, unsigned pluginMinor,
                                 FFUInt32 pluginType, const char* desc, const char* aboutText)
    : factory(pluginFactory),
      name(std::string(pluginName ? pluginName : "").substr(0, 16)),
      description(desc ? desc : ""),
      about(aboutText ? aboutText : "") {
  info.APIMajorVersion = apiMajor;
  info.APIMinorVersion = apiMinor;
  CopyPadded(info.PluginUniqueID, sizeof info.PluginUniqueID, uniqueId);
  CopyPadded(info.PluginName, sizeof info.PluginName, pluginName);
  info.PluginType = pluginType;
  extendedInfo.PluginMajorVersion = pluginMajor;
  extendedInfo.PluginMinorVersion = pluginMinor;
  // These pointers lead into this object's own strings, so description and about must not change
  // afterwards.
  extendedInfo.Description = description.c_str();
  extendedInfo.About = about.c_str();
  extendedInfo.FreeFrameExtendedDataSize = 0;
  extendedInfo.FreeFrameExtendedDataBlock = nullptr;
  g_registered.store(this);
}

CFFGLPluginInfo::~CFFGLPluginInfo() {
  const CFFGLPluginInfo* self = this;
  // Clears the pointer only while it still names this record, so a later registration survives.
  // The exchange overwrites self on failure, hence the local copy.
  g_registered.compare_exchange_strong(self, nullptr);
}

const CFFGLPluginInfo* CFFGLPluginInfo::Registered() { return g_registered.load(); }

namespace ffgl {
void StoreLogCallback(PFNLog callback) { g_logCallback.store(callback); }
PFNLog StoredLogCallback() { return g_logCallback.load(); }
}  // namespace ffgl
