// The FFGL 2.x host protocol: function codes, results and the structures that
// cross plugMain. Layouts are the 64-bit ones hosts use.
#pragma once
#include <cstdint>
#include <cstring>

typedef uint32_t FFUInt32;
typedef void* FFInstanceID;

// Carries either a 32-bit number or a pointer, with nothing to say which. The function code, and
// for parameter values the parameter's type, decides which member may be read.
typedef union FFMixed {
  FFUInt32 UIntValue;
  void* PointerValue;
} FFMixed;

#ifdef _WIN32
// The calling convention matters in 32-bit Windows builds; a mismatch there would corrupt the
// stack. 64-bit Windows compilers ignore it.
#define FF_CALL __stdcall
#else
#define FF_CALL
#endif

typedef void(FF_CALL* PFNLog)(const char*);

// Zero means both success and false, and 1 both true and supported, so a result can only be read
// knowing which code was called.
enum : FFUInt32 {
  FF_SUCCESS = 0,
  FF_FAIL = 0xFFFFFFFFu,
  FF_TRUE = 1,
  FF_FALSE = 0,
  FF_SUPPORTED = 1,
  FF_UNSUPPORTED = 0,
};

// Hosts pass these numbers as they stand, so a value must not be changed or reused. The numbering
// has gaps, such as 24 to 30.
enum : FFUInt32 {
  FF_GET_INFO = 0,
  FF_INITIALISE = 1,
  FF_DEINITIALISE = 2,
  FF_PROCESSFRAME = 3,
  FF_GET_NUM_PARAMETERS = 4,
  FF_GET_PARAMETER_NAME = 5,
  FF_GET_PARAMETER_DEFAULT = 6,
  FF_GET_PARAMETER_DISPLAY = 7,
  FF_SET_PARAMETER = 8,
  FF_GET_PARAMETER = 9,
  FF_GET_PLUGIN_CAPS = 10,
  FF_INSTANTIATE = 11,
  FF_DEINSTANTIATE = 12,
  FF_GET_EXTENDED_INFO = 13,
  FF_PROCESSFRAMECOPY = 14,
  FF_GET_PARAMETER_TYPE = 15,
  FF_GET_INPUT_STATUS = 16,
  FF_PROCESS_OPENGL = 17,
  FF_INSTANTIATE_GL = 18,
  FF_DEINSTANTIATE_GL = 19,
  FF_SET_TIME = 20,
  FF_CONNECT = 21,
  FF_DISCONNECT = 22,
  FF_RESIZE = 23,
  FF_GET_NUM_PARAMETER_ELEMENTS = 31,
  FF_GET_PARAMETER_USAGE = 32,
  FF_GET_PLUGIN_SHORT_NAME = 33,
  FF_INITIALISE_V2 = 34,
  FF_GET_PARAMETER_ELEMENT_NAME = 35,
  FF_GET_PARAMETER_ELEMENT_DEFAULT = 36,
  FF_SET_PARAMETER_ELEMENT_VALUE = 37,
  FF_SET_BEATINFO = 38,
  FF_SET_HOSTINFO = 39,
  FF_SET_SAMPLERATE = 40,
  FF_GET_RANGE = 41,
  FF_GET_THUMBNAIL = 42,
  FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
  FF_GET_FILE_PARAMETER_EXTENSION = 44,
  FF_GET_PARAM_VISIBILITY = 45,
  FF_GET_PARAM_EVENTS = 46,
  FF_GET_NUM_ELEMENT_SEPARATORS = 47,
  FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
  FF_ENABLE_PLUGIN_CAP = 49,
  FF_GET_PARAM_GROUP = 50,
  FF_GET_PARAM_DISPLAY_NAME = 51,
};

// Capabilities (code 10).
enum : FFUInt32 {
  // These travel as the input of FF_GET_PLUGIN_CAPS. The two input-frame entries are answered with
  // a count, the others with supported or unsupported.
  FF_CAP_SET_TIME = 5,
  FF_CAP_MINIMUM_INPUT_FRAMES = 10,
  FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
  FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

enum : FFUInt32 { FF_EFFECT = 0, FF_SOURCE = 1, FF_MIXER = 2 };

// The type also fixes how a value travels: text and file parameters pass a string pointer, the
// others float bits.
enum : FFUInt32 {
  FF_TYPE_BOOLEAN = 0,
  FF_TYPE_EVENT = 1,
  FF_TYPE_RED = 2,
  FF_TYPE_GREEN = 3,
  FF_TYPE_BLUE = 4,
  FF_TYPE_XPOS = 5,
  FF_TYPE_YPOS = 6,
  FF_TYPE_STANDARD = 10,
  FF_TYPE_OPTION = 11,
  FF_TYPE_BUFFER = 12,
  FF_TYPE_INTEGER = 13,
  FF_TYPE_FILE = 14,
  FF_TYPE_TEXT = 100,
  FF_TYPE_HUE = 200,
  FF_TYPE_SATURATION = 201,
  FF_TYPE_BRIGHTNESS = 202,
  FF_TYPE_ALPHA = 203,
};

enum : FFUInt32 { FF_INPUT_NOT_IN_USE = 0, FF_INPUT_IN_USE = 1 };
enum : FFUInt32 { FF_USAGE_STANDARD = 0, FF_USAGE_FFT = 1 };

// Single bits that can be combined: visibility and value together give 0x5.
enum : uint64_t {
  FF_EVENT_FLAG_VISIBILITY = 0x1,
  FF_EVENT_FLAG_DISPLAY_NAME = 0x2,
  FF_EVENT_FLAG_VALUE = 0x4,
  FF_EVENT_FLAG_ELEMENTS = 0x8,
};

// 4 + 4 + 4 + 16 + 4 = 32 bytes without padding. The character arrays have fixed sizes, so a name
// of 16 characters leaves no room for a terminator.
struct PluginInfoStruct {
  FFUInt32 APIMajorVersion;
  FFUInt32 APIMinorVersion;
  char PluginUniqueID[4];
  char PluginName[16];
  FFUInt32 PluginType;
};

struct PluginExtendedInfoStruct {
  FFUInt32 PluginMajorVersion;
  FFUInt32 PluginMinorVersion;
  const char* Description;
  const char* About;
  FFUInt32 FreeFrameExtendedDataSize;
  void* FreeFrameExtendedDataBlock;
};

// On 64-bit targets the union is aligned to 8, so 4 bytes of padding follow ParameterNumber.
struct SetParameterStruct {
  FFUInt32 ParameterNumber;
  FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
  float bpm;
  float barPhase;
};

struct SetHostinfoStruct {
  const char* name;
  const char* version;
};

// The caller fills in parameterNumber; min and max are written by the plugin.
struct GetRangeStruct {
  FFUInt32 parameterNumber;
  float min;
  float max;
};

// The caller supplies the buffer and its capacity; the plugin writes through address.
struct GetStringStruct {
  FFUInt32 parameterNumber;
  char* address;
  FFUInt32 maxToWrite;
};

struct GetThumbnailStruct {
  FFUInt32 width;
  FFUInt32 height;
  void* rgbaPixels;
};

struct FFGLViewportStruct {
  FFUInt32 x, y, width, height;
};

struct FFGLTextureStruct {
  FFUInt32 Width, Height;
  FFUInt32 HardwareWidth, HardwareHeight;
  FFUInt32 Handle;
};

// inputTextures points to an array of pointers, not to an array of structures. With 64-bit
// pointers, padding after each count or handle brings the size to 24.
struct ProcessOpenGLStruct {
  FFUInt32 numInputTextures;
  FFGLTextureStruct** inputTextures;
  FFUInt32 HostFBO;
};

struct GetParameterElementNameStruct {
  FFUInt32 ParameterNumber;
  FFUInt32 ElementNumber;
};
// These calls all pass a parameter number and an index, so they share one layout.
typedef GetParameterElementNameStruct GetParameterElementValueStruct;
typedef GetParameterElementNameStruct GetFileParameterExtensionStruct;
typedef GetParameterElementNameStruct GetSeparatorElementIndexStruct;

struct SetParameterElementValueStruct {
  FFUInt32 ParameterNumber;
  FFUInt32 ElementNumber;
  FFMixed NewParameterValue;
};

// The 64-bit flags start at offset 8 where uint64_t is aligned to 8, which leaves a gap after the
// number.
struct ParamEventStruct {
  FFUInt32 ParameterNumber;
  uint64_t eventFlags;
};

struct GetParamEventsStruct {
  FFUInt32 numEvents;
  ParamEventStruct* events;
};

// Host and plugin are compiled separately, so a changed field would go unnoticed until memory was
// misread. These checks stop the build instead.
static_assert(sizeof(FFMixed) == sizeof(void*), "FFMixed is pointer sized");
static_assert(sizeof(PluginInfoStruct) == 32, "layout");
static_assert(sizeof(ProcessOpenGLStruct) == 24 || sizeof(void*) == 4, "layout");
static_assert(sizeof(GetStringStruct) == 24 || sizeof(void*) == 4, "layout");
static_assert(sizeof(GetRangeStruct) == 12, "layout");
static_assert(sizeof(FFGLTextureStruct) == 20, "layout");

// Float values travel bit-copied in the low 32 bits of an integer result.
inline FFMixed FFMixedFromUInt(FFUInt32 v) {
  FFMixed m;
  // Clearing the whole pointer first keeps the upper half zero on 64-bit targets, where UIntValue
  // covers only 4 of the 8 bytes.
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}
inline FFMixed FFMixedFromPointer(const void* p) {
  FFMixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}
// Copies the bits rather than converting the number: 1.0f becomes 0x3F800000, not 1. memcpy avoids
// breaking the aliasing rules.
inline FFMixed FFMixedFromFloat(float f) {
  FFUInt32 bits;
  std::memcpy(&bits, &f, sizeof bits);
  return FFMixedFromUInt(bits);
}
inline float FFMixedToFloat(FFMixed m) {
  const FFUInt32 bits = m.UIntValue;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
