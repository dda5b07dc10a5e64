// A plugin library loaded the way a host loads it: dlopen (LoadLibrary on
// Windows), then plugMain.
#pragma once
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"

namespace fxhost {

struct ParamRow {
  unsigned index = 0;
  std::string name;
  std::string displayName;
  std::string group;  // code 50; empty when the plugin answers none
  FFUInt32 type = 0;
  float defaultValue = 0.0f;
  float min = 0.0f;
  float max = 0.0f;
  std::vector<std::string> labels;  // option parameters only
};

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Loads the library and resolves plugMain. On failure, one line in *error.
  bool Load(const std::string& path, std::string* error);
  void Unload();
  bool IsLoaded() const { return plugMain != nullptr; }

  FFMixed Call(FFUInt32 code, FFMixed input, FFInstanceID instance = nullptr) const;
  FFMixed Call(FFUInt32 code, FFUInt32 input, FFInstanceID instance = nullptr) const;
  FFMixed Call(FFUInt32 code, const void* input, FFInstanceID instance = nullptr) const;

  // Host start-up: initialise (34) and the plugin record (0).
  const PluginInfoStruct* Initialise() const;
  const PluginExtendedInfoStruct* ExtendedInfo() const;
  // Everything a host reads to show the parameter panel.
  std::vector<ParamRow> ReadParameters() const;
  void SetLogCallback(PFNLog callback) const;

 private:
  void* handle = nullptr;
  FFMixed(FF_CALL* plugMain)(FFUInt32, FFMixed, FFInstanceID) = nullptr;
  void(FF_CALL* setLogCallback)(PFNLog) = nullptr;
};

// The plugin record's 4-character id and 16-character name as strings.
std::string PluginId(const PluginInfoStruct& info);
std::string PluginName(const PluginInfoStruct& info);
const char* ParamTypeName(FFUInt32 type);

}  // namespace fxhost
