/*
 * Opens a plugin's shared library, resolves its entry points and turns a host's queries into
 * plugMain calls. Load has to succeed before anything is called, because the calls go through the
 * resolved pointer without testing it. The integer and pointer overloads of Call wrap their
 * argument and end in the FFMixed one, which the start-up and parameter queries build on. The
 * functions at the end turn record fields and type codes into text.
 */
#include "tools/hostlib/PluginLibrary.h"

#include <cstring>

#include "tools/hostlib/SharedLibrary.h"

namespace fxhost {

PluginLibrary::~PluginLibrary() { Unload(); }

// The earlier library is closed first, so a failed Load leaves nothing loaded rather than the
// previous plugin.
bool PluginLibrary::Load(const std::string& path, std::string* error) {
  Unload();
  std::string reason;
  handle = OpenSharedLibrary(path, &reason);
  if (!handle) {
    if (error) *error = "cannot load plugin '" + path + "': " + reason;
    return false;
  }
  plugMain = reinterpret_cast<decltype(plugMain)>(SharedLibrarySymbol(handle, "plugMain"));
  // This export is optional: a null result is kept and Load still succeeds, whereas plugMain is
  // required.
  setLogCallback =
      reinterpret_cast<decltype(setLogCallback)>(SharedLibrarySymbol(handle, "SetLogCallback"));
  if (!plugMain) {
    if (error) *error = "'" + path + "' is not an FFGL plugin (no plugMain)";
    Unload();
    return false;
  }
  return true;
}

// Clearing the pointers makes a repeated call harmless, which matters because Load and the
// destructor both call this.
void PluginLibrary::Unload() {
  if (handle) CloseSharedLibrary(handle);
  handle = nullptr;
  plugMain = nullptr;
  setLogCallback = nullptr;
}

FFMixed PluginLibrary::Call(FFUInt32 code, FFMixed input, FFInstanceID instance) const {
  return plugMain(code, input, instance);
}

FFMixed PluginLibrary::Call(FFUInt32 code, FFUInt32 input, FFInstanceID instance) const {
  return Call(code, FFMixedFromUInt(input), instance);
}

FFMixed PluginLibrary::Call(FFUInt32 code, const void* input, FFInstanceID instance) const {
  return Call(code, FFMixedFromPointer(input), instance);
}

const PluginInfoStruct* PluginLibrary::Initialise() const {
  // The u suffix picks the FFUInt32 overload; a plain 0 would convert equally well to an integer
  // or a null pointer and be ambiguous.
  Call(FF_INITIALISE_V2, 0u);
  return static_cast<const PluginInfoStruct*>(Call(FF_GET_INFO, 0u).PointerValue);
}

const PluginExtendedInfoStruct* PluginLibrary::ExtendedInfo() const {
  return static_cast<const PluginExtendedInfoStruct*>(Call(FF_GET_EXTENDED_INFO, 0u).PointerValue);
}

// Names and labels are copied into strings, so the rows do not depend on the plugin's memory
// afterwards. A query the plugin declines leaves that field at its ParamRow default.
std::vector<ParamRow> PluginLibrary::ReadParameters() const {
  std::vector<ParamRow> rows;
  const FFUInt32 count = Call(FF_GET_NUM_PARAMETERS, 0u).UIntValue;
  // A failure code is not a count, so it must not reach the loop bound.
  if (count == FF_FAIL) return rows;
  for (FFUInt32 i = 0; i < count; ++i) {
    ParamRow row;
    row.index = i;
    if (const char* name = static_cast<const char*>(Call(FF_GET_PARAMETER_NAME, i).PointerValue))
      row.name = name;
    char display[64] = {0};
    // The plugin is offered 63 of the 64 zeroed bytes, so the last one still ends the string if it
    // fills them all without a terminator.
    GetStringStruct s{i, display, sizeof display - 1};
    if (Call(FF_GET_PARAM_DISPLAY_NAME, &s).UIntValue == FF_SUCCESS) row.displayName = display;
    char group[64] = {0};
    GetStringStruct g{i, group, sizeof group - 1};
    if (Call(FF_GET_PARAM_GROUP, &g).UIntValue == FF_SUCCESS) row.group = group;
    row.type = Call(FF_GET_PARAMETER_TYPE, i).UIntValue;
    row.defaultValue = FFMixedToFloat(Call(FF_GET_PARAMETER_DEFAULT, i));
    GetRangeStruct range{i, 0.0f, 0.0f};
    if (Call(FF_GET_RANGE, &range).UIntValue == FF_SUCCESS) {
      row.min = range.min;
      row.max = range.max;
    }
    if (row.type == FF_TYPE_OPTION) {
      const FFUInt32 n = Call(FF_GET_NUM_PARAMETER_ELEMENTS, i).UIntValue;
      // The failure test sits in the loop condition, so a failed count gives no labels.
      for (FFUInt32 e = 0; n != FF_FAIL && e < n; ++e) {
        GetParameterElementNameStruct arg{i, e};
        const char* label =
            static_cast<const char*>(Call(FF_GET_PARAMETER_ELEMENT_NAME, &arg).PointerValue);
        // A null label is stored as an empty string so that labels[e] still belongs to element e.
        row.labels.push_back(label ? label : "");
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void PluginLibrary::SetLogCallback(PFNLog callback) const {
  if (setLogCallback) setLogCallback(callback);
}

// The id field may fill its 4 bytes with no terminator, so the length is capped: four characters
// give all four, and a zero after two gives two.
std::string PluginId(const PluginInfoStruct& info) {
  return std::string(info.PluginUniqueID, strnlen(info.PluginUniqueID, 4));
}

std::string PluginName(const PluginInfoStruct& info) {
  return std::string(info.PluginName, strnlen(info.PluginName, 16));
}

// The results are string literals, so callers need not free them.
const char* ParamTypeName(FFUInt32 type) {
  switch (type) {
    case FF_TYPE_BOOLEAN: return "boolean";
    case FF_TYPE_EVENT: return "event";
    case FF_TYPE_STANDARD: return "standard";
    case FF_TYPE_OPTION: return "option";
    case FF_TYPE_INTEGER: return "integer";
    case FF_TYPE_TEXT: return "text";
    case FF_TYPE_FILE: return "file";
    default: return "other";
  }
}

}  // namespace fxhost
