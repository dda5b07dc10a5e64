// Folders where the performance log looks for its "perf_on" marker and
// where it writes "perf.log".
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace fx {

// True when the variable exists (an empty value counts); its value goes to
// *value.
using EnvLookup = std::function<bool(const char* name, std::string* value)>;

// The candidate folders from the given sources, in order and each only when
// its source exists: the documents folder + "QivFX", then the variables
// "OneDrive", "USERPROFILE" and "PUBLIC" each + "Documents" + "QivFX". Every
// entry ends in `separator`; the same folder may appear twice.
std::vector<std::string> BuildUserFolders(const std::string& documents, const EnvLookup& env,
                                          char separator);

// The process-wide list. Built on the first call, and again on a later call
// while it is still empty; once it holds entries it never changes.
const std::vector<std::string>& UserFolders();

}  // namespace fx
