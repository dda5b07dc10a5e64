#include "diagnostics/UserFolders.h"

#include "platform/Platform.h"

namespace fx {

std::vector<std::string> BuildUserFolders(const std::string& documents, const EnvLookup& env,
                                          char separator) {
  const std::string sep(1, separator);
  std::vector<std::string> folders;
  if (!documents.empty()) folders.push_back(documents + sep + "QivFX" + sep);
  // Users whose documents were moved to a synced or shared drive keep the
  // marker there; the shell's answer above may still name the old place.
  for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
    std::string value;
    if (env(name, &value))
      folders.push_back(value + sep + "Documents" + sep + "QivFX" + sep);
  }
  return folders;
}

const std::vector<std::string>& UserFolders() {
  static std::vector<std::string> folders;
  if (folders.empty()) {
    folders = BuildUserFolders(
        platform::DocumentsFolder(),
        [](const char* name, std::string* value) { return platform::GetEnv(name, value); },
        platform::PathSeparator());
  }
  return folders;
}

}  // namespace fx
