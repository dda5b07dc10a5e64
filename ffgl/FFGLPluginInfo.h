// The plugin record and factory a plugin library registers once, from a
// static initialiser, and the process-wide host log callback.
#pragma once
#include <memory>
#include <string>

#include "ffgl/FFGLPlugin.h"
#include "ffgl/FFGLTypes.h"

typedef std::unique_ptr<CFFGLPlugin> (*FFGLPluginFactory)();

class CFFGLPluginInfo {
 public:
  // Registers the record for this process; a later registration replaces it.
  CFFGLPluginInfo(FFGLPluginFactory factory, const char* uniqueId, const char* name,
                  unsigned apiMajor, unsigned apiMinor, unsigned pluginMajor,
                  unsigned pluginMinor, FFUInt32 pluginType, const char* description,
                  const char* about);
  ~CFFGLPluginInfo();
  CFFGLPluginInfo(const CFFGLPluginInfo&) = delete;
  CFFGLPluginInfo& operator=(const CFFGLPluginInfo&) = delete;

  const PluginInfoStruct* GetPluginInfo() const { return &info; }
  const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extendedInfo; }
  // The name as registered, up to 16 characters, NUL-terminated.
  const char* GetName() const { return name.c_str(); }
  std::unique_ptr<CFFGLPlugin> CreateInstance() const { return factory(); }

  // The record registered in this process, or null.
  static const CFFGLPluginInfo* Registered();

 private:
  FFGLPluginFactory factory;
  PluginInfoStruct info{};
  PluginExtendedInfoStruct extendedInfo{};
  std::string name;
  std::string description;
  std::string about;
};

namespace ffgl {
// SetLogCallback stores the host's function here; nothing calls it.
void StoreLogCallback(PFNLog callback);
PFNLog StoredLogCallback();
}  // namespace ffgl
