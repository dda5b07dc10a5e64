/*
 * Holds a plugin's parameters in the order added, so a parameter's index is its position.
 */
#include "ffgl/FFGLPluginManager.h"

CFFGLPluginManager::~CFFGLPluginManager() = default;

ffglqs::Param* CFFGLPluginManager::GetParam(FFUInt32 index) const {
  return index < params.size() ? params[index].get() : nullptr;
}

ffglqs::Param* CFFGLPluginManager::FindParam(std::string_view name) const {
  // If two parameters share a name, the earlier one is found.
  for (const auto& p : params)
    if (p->GetName() == name) return p.get();
  return nullptr;
}

void CFFGLPluginManager::AddParam(std::shared_ptr<ffglqs::Param> param) {
  if (!param) return;
  // Must precede the move, which leaves param null.
  if (param->GetGroup().empty()) param->SetGroup(paramGroup);
  params.push_back(std::move(param));
}
