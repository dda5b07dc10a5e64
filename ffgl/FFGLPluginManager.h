// What a host can learn about a plugin without GL: its parameters and inputs.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ffgl/FFGLParams.h"

class CFFGLPluginManager {
 public:
  virtual ~CFFGLPluginManager();

  FFUInt32 GetNumParams() const { return static_cast<FFUInt32>(params.size()); }
  // Null for an index out of range.
  ffglqs::Param* GetParam(FFUInt32 index) const;
  // Lookup by exact name; null when the plugin has no such parameter.
  // Allocates nothing, so it may run every frame.
  ffglqs::Param* FindParam(std::string_view name) const;
  const std::vector<std::shared_ptr<ffglqs::Param>>& GetParams() const { return params; }

  FFUInt32 GetMinInputs() const { return minInputs; }
  FFUInt32 GetMaxInputs() const { return maxInputs; }

  // A parameter without a group of its own takes the current one.
  void AddParam(std::shared_ptr<ffglqs::Param> param);
  // The group of the parameters added from now on ("" for none).
  void SetParamGroup(std::string group) { paramGroup = std::move(group); }

 protected:
  void SetMinInputs(FFUInt32 n) { minInputs = n; }
  void SetMaxInputs(FFUInt32 n) { maxInputs = n; }

 private:
  std::vector<std::shared_ptr<ffglqs::Param>> params;
  std::string paramGroup;
  FFUInt32 minInputs = 0;
  FFUInt32 maxInputs = 0;
};
