// A small effect written straight on plugMain, sharing no code with our
// plugins or their kit, with the parameter types ours never use: boolean,
// integer, event and text, next to a standard slider with a display name and
// a group, an option list whose element values are not their indices, and a
// hidden parameter. Hosts' panels are checked against it.
//
// It draws nothing: processing a frame succeeds and leaves the host's
// framebuffer as it was, so it needs no GL at all.
//
// Built with RAW_PARAMS_NO_GROUPS it is an older plugin that knows no
// parameter groups: code 50 is a code it does not know, answered with failure.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

using u32 = uint32_t;
// The union has no tag: the call code decides which member is valid. Floats travel as their bit
// pattern in UIntValue.
union Mixed {
  u32 UIntValue;
  void* PointerValue;
};

constexpr u32 kSuccess = 0, kFail = 0xFFFFFFFFu;

struct Info {
  u32 apiMajor, apiMinor;
  char id[4];
  char name[16];
  u32 type;
};
struct ExtendedInfo {
  u32 major, minor;
  const char* description;
  const char* about;
  u32 dataSize;
  void* data;
};
// The value holds float bits, except for kCaption, where it is a pointer to text.
struct SetParam {
  u32 index;
  Mixed value;
};
struct Range {
  u32 index;
  float min, max;
};
struct GetString {
  u32 index;
  char* address;
  u32 maxToWrite;
};
struct TwoIndices {
  u32 param, element;
};
struct ParamEvent {
  u32 index;
  uint64_t flags;
};
// The count goes both ways: the caller passes the room in events, and the reply overwrites it with
// the number available or written.
struct ParamEvents {
  u32 count;
  ParamEvent* events;
};
constexpr uint64_t kVisibilityEvent = 0x1;

enum Type : u32 { kBoolean = 0, kEvent = 1, kStandard = 10, kOption = 11, kInteger = 13, kText = 100 };

struct Param {
  const char* name;
  const char* displayName;  // nullptr: none offered
  const char* group;        // nullptr: none
  u32 type;
  float defaultValue, min, max;
  bool visible;
};

// A row's position is its parameter index, so reordering rows means updating the index constants
// below as well. The default of "Mode" is an element value: 0.5 selects "Hard", the element at
// index 1.
constexpr Param kParams[] = {
    {"Enabled", nullptr, nullptr, kBoolean, 1.0f, 0.0f, 1.0f, true},
    {"Count", nullptr, nullptr, kInteger, 4.0f, 1.0f, 12.0f, true},
    {"Flash", nullptr, nullptr, kEvent, 0.0f, 0.0f, 1.0f, true},
    {"Caption", nullptr, nullptr, kText, 0.0f, 0.0f, 1.0f, true},
    {"Mix", "Mix Amount", "Blend", kStandard, 0.25f, 0.0f, 2.0f, true},
    {"Mode", nullptr, "Blend", kOption, 0.5f, 0.0f, 1.0f, true},
    {"Secret", nullptr, nullptr, kStandard, 0.0f, 0.0f, 1.0f, false},
};
constexpr u32 kParamCount = sizeof kParams / sizeof kParams[0];
constexpr u32 kEnabled = 0, kCount = 1, kCaption = 3, kMode = 5;
const char* const kModeLabels[] = {"Soft", "Hard", "Wild"};
// Runs parallel to kModeLabels; both need kModeCount entries, because that count is their only
// bounds check.
constexpr float kModeValues[] = {0.0f, 0.5f, 1.0f};
constexpr u32 kModeCount = 3;
const char kDefaultCaption[] = "hello";

// One host instance's state. The caption lives in its own string, so its slot in values keeps the
// table default.
struct Instance {
  float values[kParamCount];
  std::string caption = kDefaultCaption;
  char shown[32] = {0};
  bool countEventPending = false;
  // Only "Count" changes visibility at run time, following "Enabled"; the other parameters keep
  // the table's flag.
  bool Visible(u32 index) const {
    return index == kCount ? values[kEnabled] != 0.0f : kParams[index].visible;
  }
  Instance() {
    for (u32 i = 0; i < kParamCount; ++i) values[i] = kParams[i].defaultValue;
  }
};

// Clearing the pointer first zeroes the bytes that the 32-bit member does not cover where pointers
// are 64 bits wide.
Mixed UInt(u32 v) {
  Mixed m;
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}
Mixed Pointer(const void* p) {
  Mixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}
// Copies the bits instead of converting the number: 0.25f becomes 0x3E800000, not 0.
Mixed Float(float f) {
  u32 bits;
  std::memcpy(&bits, &f, sizeof bits);
  return UInt(bits);
}
float ToFloat(Mixed m) {
  const u32 bits = m.UIntValue;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Text that fills the buffer gets no terminator: "Mix Amount" with room for 4 yields the four
// characters "Mix ", with room for 16 a zero follows at position 10. Null text fails, which is how
// a parameter without a group is answered.
u32 CopyString(const GetString* s, const char* text) {
  if (!s || !s->address || s->maxToWrite == 0 || !text) return kFail;
  const size_t n = std::strlen(text) < s->maxToWrite ? std::strlen(text) : s->maxToWrite;
  std::memcpy(s->address, text, n);
  if (n < s->maxToWrite) s->address[n] = '\0';
  return kSuccess;
}

// Answers in two stages: the first switch needs no instance, the second works on the one passed as
// id. The info structs are static because their addresses are handed to the host.
Mixed Call(u32 code, Mixed in, void* id) {
#ifdef RAW_PARAMS_NO_GROUPS
  static Info info = {2, 1, {'Q', 'R', 'N', 'G'}, "Raw No Groups", 0};
  constexpr bool kGroups = false;
#else
  static Info info = {2, 1, {'Q', 'R', 'A', 'W'}, "Raw Params", 0};
  constexpr bool kGroups = true;
#endif
  static ExtendedInfo ext = {1, 0, "", "", 0, nullptr};
  auto* instance = static_cast<Instance*>(id);
  // Meaningful only for codes that pass an index directly; where the input is a pointer, this is
  // merely part of its bits.
  const u32 index = in.UIntValue;
  switch (code) {
    case 0: return Pointer(&info);
    case 2:
    case 34: return UInt(kSuccess);
    case 4: return UInt(kParamCount);
    case 5: return index < kParamCount ? Pointer(kParams[index].name) : Pointer(nullptr);
    case 6:
      if (index >= kParamCount) return UInt(kFail);
      return index == kCaption ? Pointer(kDefaultCaption) : Float(kParams[index].defaultValue);
    case 10:
      return UInt(in.UIntValue == 10 || in.UIntValue == 11 ? 1u : 0u);
    case 13: return Pointer(&ext);
    case 15: return UInt(index < kParamCount ? kParams[index].type : kFail);
    // The new instance's address becomes the id of later calls, and the host owns it until code 19
    // deletes it.
    case 18: {
      Instance* made = new (std::nothrow) Instance;
      return made ? Pointer(made) : UInt(kFail);
    }
    case 31:
      if (index >= kParamCount) return UInt(kFail);
      return UInt(index == kMode ? kModeCount : 1u);
    case 32: return UInt(0);
    case 35:
    // Both codes share one check but fail differently: the label lookup returns null, the value
    // lookup kFail.
    case 36: {
      const auto* e = static_cast<const TwoIndices*>(in.PointerValue);
      if (!e || e->param != kMode || e->element >= kModeCount)
        return code == 35 ? Pointer(nullptr) : UInt(kFail);
      return code == 35 ? Pointer(kModeLabels[e->element]) : Float(kModeValues[e->element]);
    }
    case 41: {
      auto* r = static_cast<Range*>(in.PointerValue);
      if (!r || r->index >= kParamCount || r->index == kCaption) return UInt(kFail);
      r->min = kParams[r->index].min;
      r->max = kParams[r->index].max;
      return UInt(kSuccess);
    }
    // Without an instance the table's flag stands in, so "Count" reports visible.
    case 45:
      if (index >= kParamCount) return UInt(kFail);
      return UInt((instance ? instance->Visible(index) : kParams[index].visible) ? 1u : 0u);
    case 50:
      if (!kGroups) return UInt(kFail);
      [[fallthrough]];
    case 51: {
      const auto* s = static_cast<const GetString*>(in.PointerValue);
      if (!s || s->index >= kParamCount) return UInt(kFail);
      const Param& p = kParams[s->index];
      return UInt(CopyString(s, code == 50 ? p.group : (p.displayName ? p.displayName : p.name)));
    }
    default: break;
  }
  // Everything below needs a live instance.
  if (!instance) return code == 7 || code == 9 ? Pointer(nullptr) : UInt(kFail);
  switch (code) {
    case 7:
      if (index >= kParamCount) return Pointer(nullptr);
      if (index == kCaption) return Pointer(instance->caption.c_str());
      // The text sits in a buffer shared by all non-text parameters, so the next such request on
      // this instance overwrites it.
      std::snprintf(instance->shown, sizeof instance->shown, "%g",
                    static_cast<double>(instance->values[index]));
      return Pointer(instance->shown);
    case 8: {
      const auto* s = static_cast<const SetParam*>(in.PointerValue);
      if (!s || s->index >= kParamCount) return UInt(kFail);
      if (s->index == kCaption) {
        // Assigning to the string copies the host's text, so its buffer need not outlive the call;
        // null clears the caption.
        instance->caption = s->value.PointerValue ? static_cast<const char*>(s->value.PointerValue) : "";
      } else {
        // Comparing before and after raises an event only on a real flip: "Enabled" going from 1
        // to 0.5 raises none, from 1 to 0 one.
        const bool countWasVisible = instance->Visible(kCount);
        instance->values[s->index] = ToFloat(s->value);
        if (instance->Visible(kCount) != countWasVisible) instance->countEventPending = true;
      }
      return UInt(kSuccess);
    }
    case 9:
      if (index >= kParamCount) return UInt(kFail);
      return index == kCaption ? Pointer(instance->caption.c_str()) : Float(instance->values[index]);
    case 16: return UInt(index == 0 ? 1u : kFail);
    case 46: {
      auto* e = static_cast<ParamEvents*>(in.PointerValue);
      if (!e) return UInt(kFail);
      const u32 pending = instance->countEventPending ? 1u : 0u;
      // A null array only asks for the count and leaves the event pending, so the host can size
      // its array and call again.
      if (!e->events) {
        e->count = pending;
      } else {
        // Writes no more than the caller has room for; with a count of 0 the event stays pending
        // for a later call.
        e->count = e->count < pending ? e->count : pending;
        if (e->count) {
          e->events[0] = ParamEvent{kCount, kVisibilityEvent};
          instance->countEventPending = false;
        }
      }
      return UInt(kSuccess);
    }
    case 17:
    case 20:
    case 21:
    case 22:
    case 23:
    case 38:
    case 39:
    case 40:
    case 49: return UInt(kSuccess);
    // Ends the id's life, along with the caption and value text pointers handed out from this
    // instance.
    case 19:
      delete instance;
      return UInt(kSuccess);
    default: return UInt(kFail);
  }
}

}  // namespace

// C linkage and default visibility keep the symbol findable under its plain name when the library
// is loaded.
extern "C" __attribute__((visibility("default"))) Mixed plugMain(u32 code, Mixed in, void* id) {
  return Call(code, in, id);
}
