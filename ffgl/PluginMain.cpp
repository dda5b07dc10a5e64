/*
 * Turns each host call, a function code with one mixed argument and an instance id, into a call on
 * a plugin object. Metadata queries go to a prototype built on first need, on which this code
 * never calls InitGL; rendering and parameter changes go to live instances kept in a registry
 * under numeric ids. PlugMain wraps Dispatch, which first handles the codes that need no live
 * instance, then resolves the id and handles the rest. One mutex guards the registry, but lookups
 * release it before the plugin's method is called, so it does not order calls into a plugin.
 */
#include "ffgl/PluginMain.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "ffgl/FFGLLoader.h"
#include "ffgl/FFGLPlugin.h"
#include "ffgl/FFGLPluginInfo.h"

namespace ffgl {

namespace {

// Live instances by id. Ids come from a counter and are never reused, so a
// stale id from a host is recognised instead of dereferenced.
struct Registry {
  // Guards the three fields below. It is not recursive, so nothing that runs while it is held may
  // call Prototype or Live.
  std::mutex mutex;
  // Owns the plugins. Live hands out raw pointers into this map; they survive a rehash because the
  // map stores pointers, and end when Deinstantiate takes the instance out.
  std::unordered_map<uintptr_t, std::unique_ptr<CFFGLPlugin>> instances;
  // Starts above zero because a zero id means "no instance" to Live and selects the prototype in
  // LiveOrPrototype. The first instance gets 0x1000, the next 0x1001.
  uintptr_t nextId = 0x1000;
  std::unique_ptr<CFFGLPlugin> prototype;
};

// Built on the first call, which C++ makes thread-safe, so it does not depend on the order in
// which other files' static objects are constructed.
Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

const FFMixed kFail = FFMixedFromUInt(FF_FAIL);
const FFMixed kSuccess = FFMixedFromUInt(FF_SUCCESS);
// The failure answer for calls that return a pointer. The FF_FAIL number would look like a
// non-null address to a host that tests for null.
const FFMixed kNull = FFMixedFromPointer(nullptr);

FFMixed Status(FFUInt32 s) { return FFMixedFromUInt(s); }

// The GL-free instance that answers metadata queries.
CFFGLPlugin* Prototype() {
  Registry& r = GetRegistry();
  // Held through creation as well, so two threads asking at once cannot build two prototypes.
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.prototype) {
    // When nothing is registered yet, nothing is stored either, so a later call tries again.
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    if (!info) return nullptr;
    r.prototype = info->CreateInstance();
  }
  return r.prototype.get();
}

// Gives null for a zero id, an id never handed out and one already deinstantiated. The lock covers
// the lookup only, so the caller relies on the host not deinstantiating the instance during the
// call.
CFFGLPlugin* Live(FFInstanceID id) {
  if (!id) return nullptr;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.instances.find(reinterpret_cast<uintptr_t>(id));
  return it == r.instances.end() ? nullptr : it->second.get();
}

// For calls answered by an instance or, with a null id, by the prototype.
CFFGLPlugin* LiveOrPrototype(FFInstanceID id) { return id ? Live(id) : Prototype(); }

// A parameter of the prototype, or of the instance `id` (the prototype for id
// 0); null when there is no such plugin or parameter.
const ffglqs::Param* PrototypeParam(FFUInt32 index) {
  CFFGLPlugin* p = Prototype();
  return p ? p->GetParam(index) : nullptr;
}
const ffglqs::Param* LiveOrPrototypeParam(FFInstanceID id, FFUInt32 index) {
  // A non-zero id that is unknown gives null; it does not fall back to the prototype.
  CFFGLPlugin* p = LiveOrPrototype(id);
  return p ? p->GetParam(index) : nullptr;
}

// An instance gets an id only after every step has succeeded. On an early return the unique_ptr
// destroys the half-built plugin and the registry is left as it was.
FFMixed Instantiate(const FFGLViewportStruct* viewport) {
  const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
  if (!viewport || !info) return kFail;
  std::unique_ptr<CFFGLPlugin> instance = info->CreateInstance();
  if (!instance) return kFail;
  // Comes before InitGL, so setup code that reads parameters sees their defaults.
  for (const auto& p : instance->GetParams()) p->ResetToDefault();
  // The GL entry points must be loaded before InitGL makes its first GL call.
  if (!EnsureGLLoader()) return kFail;
  if (instance->InitGL(viewport) != FF_SUCCESS) return kFail;
  // The lock is taken only now, so construction and shader compilation do not block lookups for
  // other instances.
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  uintptr_t id = r.nextId++;
  // An id equal to FF_FAIL would read as a failed instantiation, so that value is skipped and the
  // next one used.
  if (id == FF_FAIL) id = r.nextId++;
  r.instances.emplace(id, std::move(instance));
  return FFMixedFromPointer(reinterpret_cast<void*>(id));
}

// Takes the instance out of the map under the lock and tears it down after releasing it. From the
// erase on, Live no longer finds the id, and a second call with it fails.
FFMixed Deinstantiate(FFInstanceID id) {
  std::unique_ptr<CFFGLPlugin> instance;
  {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.instances.find(reinterpret_cast<uintptr_t>(id));
    if (!id || it == r.instances.end()) return kFail;
    instance = std::move(it->second);
    r.instances.erase(it);
  }
  // Must run before the unique_ptr destroys the plugin at the end of this function, because
  // destructors such as FFGLShader's make no GL call.
  instance->DeInitGL();
  return kSuccess;
}

// Copies text into a host buffer of maxToWrite characters (codes 50, 51).
FFMixed CopyString(GetStringStruct* s, const std::string& text) {
  if (!s || !s->address || s->maxToWrite == 0) return kFail;
  // With maxToWrite 4, "Motion" is written as the four characters "Moti" and no terminator. With
  // 16, all six characters are written and the terminator goes to index 6.
  const size_t n = std::min<size_t>(text.size(), s->maxToWrite);
  std::memcpy(s->address, text.data(), n);
  if (n < s->maxToWrite) s->address[n] = '\0';
  return kSuccess;
}

// The type tag decides the cast, so a parameter that reports FF_TYPE_OPTION has to be a
// ParamOption. Null input gives null, which lets callers pass a lookup result straight in.
const ffglqs::ParamOption* AsOption(const ffglqs::Param* p) {
  return p && p->GetType() == FF_TYPE_OPTION ? static_cast<const ffglqs::ParamOption*>(p)
                                            : nullptr;
}

FFMixed Dispatch(FFUInt32 code, FFMixed input, FFInstanceID id) {
  switch (code) {
    case FF_GET_INFO: {
      const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
      return info ? FFMixedFromPointer(info->GetPluginInfo()) : kNull;
    }
    case FF_GET_EXTENDED_INFO: {
      const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
      return info ? FFMixedFromPointer(info->GetPluginExtendedInfo()) : kNull;
    }
    case FF_INITIALISE_V2:
      // Builds the prototype now, so a plugin that is not registered fails at initialisation and
      // not at a later query.
      return Prototype() ? kSuccess : kFail;
    case FF_DEINITIALISE: {
      Registry& r = GetRegistry();
      // Declared outside the locked block, so the prototype's destructor runs after the mutex is
      // released. Live instances are untouched, and a later metadata query builds a new prototype.
      std::unique_ptr<CFFGLPlugin> prototype;
      {
        std::lock_guard<std::mutex> lock(r.mutex);
        prototype = std::move(r.prototype);
      }
      return kSuccess;
    }
    case FF_GET_PLUGIN_CAPS: {
      CFFGLPlugin* p = Prototype();
      if (!p) return kFail;
      switch (input.UIntValue) {
        case FF_CAP_SET_TIME:
          return Status(FF_SUPPORTED);
        case FF_CAP_MINIMUM_INPUT_FRAMES:
          // The two input-frame capabilities answer with a number, not with a supported flag.
          return Status(p->GetMinInputs());
        case FF_CAP_MAXIMUM_INPUT_FRAMES:
          return Status(p->GetMaxInputs());
        default:
          return Status(FF_UNSUPPORTED);
      }
    }
    case FF_GET_PLUGIN_SHORT_NAME:
      return kNull;
    case FF_GET_THUMBNAIL:
      return kFail;

    case FF_GET_NUM_PARAMETERS: {
      CFFGLPlugin* p = Prototype();
      return p ? Status(p->GetNumParams()) : kFail;
    }
    case FF_GET_PARAMETER_NAME: {
      const ffglqs::Param* param = PrototypeParam(input.UIntValue);
      return param ? FFMixedFromPointer(param->GetName().c_str()) : kNull;
    }
    case FF_GET_PARAMETER_DEFAULT: {
      const ffglqs::Param* param = PrototypeParam(input.UIntValue);
      return param ? FFMixedFromFloat(param->GetDefault()) : kFail;
    }
    case FF_GET_PARAMETER_TYPE: {
      const ffglqs::Param* param = PrototypeParam(input.UIntValue);
      return param ? Status(param->GetType()) : kFail;
    }
    case FF_GET_PARAMETER_USAGE:
      // The lookup serves only to reject an index that does not exist; the usage is the same for
      // all parameters.
      return PrototypeParam(input.UIntValue) ? Status(FF_USAGE_STANDARD) : kFail;
    case FF_GET_RANGE: {
      auto* range = static_cast<GetRangeStruct*>(input.PointerValue);
      // The parameter index sits inside the host's struct, so the struct is checked before it is
      // read. The answer is written back into the same struct.
      const ffglqs::Param* param = range ? PrototypeParam(range->parameterNumber) : nullptr;
      if (!param) return kFail;
      range->min = param->GetMin();
      range->max = param->GetMax();
      return kSuccess;
    }
    case FF_GET_PARAM_GROUP: {
      auto* s = static_cast<GetStringStruct*>(input.PointerValue);
      const ffglqs::Param* param = s ? LiveOrPrototypeParam(id, s->parameterNumber) : nullptr;
      if (!param) return kFail;
      return CopyString(s, param->GetGroup());
    }
    case FF_GET_PARAM_DISPLAY_NAME: {
      auto* s = static_cast<GetStringStruct*>(input.PointerValue);
      const ffglqs::Param* param = s ? LiveOrPrototypeParam(id, s->parameterNumber) : nullptr;
      if (!param) return kFail;
      return CopyString(s, param->GetDisplayName());
    }
    case FF_GET_PARAM_VISIBILITY:
      // Each parameter that exists is reported as visible; only a bad index or id fails.
      return LiveOrPrototypeParam(id, input.UIntValue) ? Status(FF_TRUE) : kFail;
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
      const ffglqs::Param* param = LiveOrPrototypeParam(id, input.UIntValue);
      if (!param) return kFail;
      const ffglqs::ParamOption* option = AsOption(param);
      // A parameter that is not an option counts as one element, itself. The element name and
      // default queries below follow the same rule and accept only element 0 for it.
      return Status(option ? static_cast<FFUInt32>(option->GetNumOptions()) : 1u);
    }
    case FF_GET_PARAMETER_ELEMENT_NAME: {
      auto* arg = static_cast<GetParameterElementNameStruct*>(input.PointerValue);
      const ffglqs::Param* param = arg ? LiveOrPrototypeParam(id, arg->ParameterNumber) : nullptr;
      if (!param) return kNull;
      if (const ffglqs::ParamOption* option = AsOption(param)) {
        // Elements count from 0: an option with three labels accepts 0 to 2, and 3 gives null.
        if (arg->ElementNumber >= option->GetNumOptions()) return kNull;
        return FFMixedFromPointer(option->GetOption(arg->ElementNumber).name.c_str());
      }
      return arg->ElementNumber == 0 ? FFMixedFromPointer(param->GetName().c_str()) : kNull;
    }
    case FF_GET_PARAMETER_ELEMENT_DEFAULT: {
      auto* arg = static_cast<GetParameterElementValueStruct*>(input.PointerValue);
      const ffglqs::Param* param = arg ? LiveOrPrototypeParam(id, arg->ParameterNumber) : nullptr;
      if (!param) return kFail;
      if (const ffglqs::ParamOption* option = AsOption(param)) {
        // The element's value is its index, so a host that selects an
        // element by setting its value picks the right label.
        if (arg->ElementNumber >= option->GetNumOptions()) return kFail;
        return FFMixedFromFloat(static_cast<float>(arg->ElementNumber));
      }
      return arg->ElementNumber == 0 ? FFMixedFromFloat(param->GetDefault()) : kFail;
    }
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
      // No extensions exist for a valid parameter, so the count is 0; the next case, which would
      // name one, has nothing to return.
      return PrototypeParam(input.UIntValue) ? Status(0) : kFail;
    case FF_GET_FILE_PARAMETER_EXTENSION:
      return kNull;
    case FF_GET_NUM_ELEMENT_SEPARATORS:
      return PrototypeParam(input.UIntValue) ? Status(0) : kFail;
    case FF_GET_SEPARATOR_ELEMENT_INDEX:
      return kFail;

    case FF_INSTANTIATE_GL:
      return Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    case FF_DEINSTANTIATE_GL:
      return Deinstantiate(id);
    default:
      break;
  }

  // Everything below needs a live instance.
  CFFGLPlugin* instance = nullptr;
  // Looks the id up once for all the codes listed. A code added to the last switch must be listed
  // here too, otherwise it ends in the default and fails before reaching its case.
  switch (code) {
    case FF_GET_PARAMETER_DISPLAY:
    case FF_SET_PARAMETER:
    case FF_GET_PARAMETER:
    case FF_GET_INPUT_STATUS:
    case FF_PROCESS_OPENGL:
    case FF_SET_TIME:
    case FF_CONNECT:
    case FF_DISCONNECT:
    case FF_RESIZE:
    case FF_SET_PARAMETER_ELEMENT_VALUE:
    case FF_SET_BEATINFO:
    case FF_SET_HOSTINFO:
    case FF_SET_SAMPLERATE:
    case FF_GET_PARAM_EVENTS:
    case FF_ENABLE_PLUGIN_CAP:
      instance = Live(id);
      // The display text is a pointer answer, so a missing instance gives null there and FF_FAIL
      // elsewhere.
      if (!instance) return code == FF_GET_PARAMETER_DISPLAY ? kNull : kFail;
      break;
    default:
      // Retired 1.x calls and unknown codes.
      return kFail;
  }

  switch (code) {
    case FF_GET_PARAMETER_DISPLAY: {
      const char* text = instance->GetParameterDisplay(input.UIntValue);
      return FFMixedFromPointer(text);
    }
    case FF_SET_PARAMETER: {
      auto* s = static_cast<SetParameterStruct*>(input.PointerValue);
      if (!s) return kFail;
      const ffglqs::Param* param = instance->GetParam(s->ParameterNumber);
      if (!param) return kFail;
      // The mixed value carries no tag of its own, so the parameter's type decides how to read it:
      // a pointer for text and file parameters, a float for the others.
      if (param->GetType() == FF_TYPE_TEXT || param->GetType() == FF_TYPE_FILE)
        return Status(instance->SetTextParameter(
            s->ParameterNumber, static_cast<const char*>(s->NewParameterValue.PointerValue)));
      return Status(
          instance->SetFloatParameter(s->ParameterNumber, FFMixedToFloat(s->NewParameterValue)));
    }
    case FF_GET_PARAMETER: {
      const ffglqs::Param* param = instance->GetParam(input.UIntValue);
      if (!param) return kFail;
      // Mirrors FF_SET_PARAMETER: text and file parameters answer with a pointer, the others with
      // a float.
      if (param->GetType() == FF_TYPE_TEXT || param->GetType() == FF_TYPE_FILE)
        return FFMixedFromPointer(instance->GetTextParameter(input.UIntValue));
      return FFMixedFromFloat(instance->GetFloatParameter(input.UIntValue));
    }
    case FF_SET_PARAMETER_ELEMENT_VALUE: {
      auto* s = static_cast<SetParameterElementValueStruct*>(input.PointerValue);
      const ffglqs::Param* param = s ? instance->GetParam(s->ParameterNumber) : nullptr;
      // Option elements carry fixed values (their indices); a plain parameter
      // has one element, its value.
      if (!param || AsOption(param) || s->ElementNumber != 0) return kFail;
      return Status(
          instance->SetFloatParameter(s->ParameterNumber, FFMixedToFloat(s->NewParameterValue)));
    }
    case FF_GET_INPUT_STATUS:
      return Status(instance->GetInputStatus(input.UIntValue));
    case FF_PROCESS_OPENGL: {
      auto* pGL = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
      return pGL ? Status(instance->ProcessOpenGL(pGL)) : kFail;
    }
    case FF_SET_TIME: {
      // The time arrives as a pointer to a double, not as a value in the mixed argument.
      auto* seconds = static_cast<const double*>(input.PointerValue);
      return seconds ? Status(instance->SetTime(*seconds)) : kFail;
    }
    case FF_CONNECT:
      return Status(instance->Connect());
    case FF_DISCONNECT:
      return Status(instance->Disconnect());
    case FF_RESIZE: {
      auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
      return Status(instance->Resize(viewport));
    }
    case FF_SET_BEATINFO: {
      auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
      if (!beat) return kFail;
      instance->SetBeatInfo(beat->bpm, beat->barPhase);
      return kSuccess;
    }
    case FF_SET_HOSTINFO: {
      auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
      if (!host) return kFail;
      instance->SetHostInfo(host->name, host->version);
      return kSuccess;
    }
    case FF_SET_SAMPLERATE:
      instance->SetSampleRate(input.UIntValue);
      return kSuccess;
    case FF_GET_PARAM_EVENTS:
      return Status(instance->GetParamEvents(static_cast<GetParamEventsStruct*>(input.PointerValue)));
    case FF_ENABLE_PLUGIN_CAP:
      // Accepted for any live instance, with no state changed.
      return kSuccess;
    default:
      return kFail;
  }
}

// Calls whose answer is a pointer; every failure of theirs is NULL.
bool AnswersPointer(FFUInt32 code) {
  // A new code that answers with a pointer has to be added here, or an exception in it reaches the
  // host as the FF_FAIL number. FF_GET_PARAMETER is not listed, since only text and file
  // parameters make its answer a pointer.
  switch (code) {
    case FF_GET_INFO:
    case FF_GET_EXTENDED_INFO:
    case FF_GET_PLUGIN_SHORT_NAME:
    case FF_GET_PARAMETER_NAME:
    case FF_GET_PARAMETER_DISPLAY:
    case FF_GET_PARAMETER_ELEMENT_NAME:
    case FF_GET_FILE_PARAMETER_EXTENSION:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Stops every C++ exception at the host boundary, because one leaving a noexcept function would
// end the host's process. The failure value is picked by code, so it has the form the host expects
// from that call.
FFMixed PlugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID) noexcept {
  try {
    return Dispatch(functionCode, inputValue, instanceID);
  } catch (...) {
    if (AnswersPointer(functionCode)) return kNull;
    return kFail;
  }
}

}  // namespace ffgl
