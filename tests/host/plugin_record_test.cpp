// What a host learns from Qiv Glorp before it has any GL context: the plugin
// record, the capabilities, the parameter panel, and the answers to calls a
// host should never make.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/host/GlorpGroups.h"
#include "tools/hostlib/PluginLibrary.h"

namespace {

using fxhost::PluginLibrary;

// The whole 64-bit answer: integer answers must come with the upper half of
// the union zeroed, and a failure must read 0xFFFFFFFF even as a pointer.
uint64_t Bits(FFMixed m) { return reinterpret_cast<uintptr_t>(m.PointerValue); }

// Widened to 64 bits with the upper half zero, so it can be compared with what Bits returns. A
// failure code sign-extended to 0xFFFFFFFFFFFFFFFF would not match it.
constexpr uint64_t kFailBits = 0xFFFFFFFFu;

// gtest builds a new fixture for each test, so each one loads and initialises the plugin itself
// and no test depends on what another did. A failed ASSERT in SetUp keeps the test body from
// running.
class PluginRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Everything here must work before any context exists.
    ASSERT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    std::string error;
    ASSERT_TRUE(plugin.Load(QIV_PLUGIN_PATH, &error)) << error;
    // Initialisation comes before the test body makes any other call, and TearDown answers it with
    // the matching deinitialise.
    ASSERT_EQ(Bits(plugin.Call(FF_INITIALISE_V2, 0u)), FF_SUCCESS);
  }
  void TearDown() override { EXPECT_EQ(Bits(plugin.Call(FF_DEINITIALISE, 0u)), FF_SUCCESS); }

  // A fixture member rather than a local, because TearDown still calls into the library after the
  // test body has returned.
  PluginLibrary plugin;
};

TEST_F(PluginRecordTest, RecordAndExtendedInfo) {
  // The record is read through the pointer the plugin returns; the test neither copies nor frees
  // it.
  const auto* info = static_cast<const PluginInfoStruct*>(plugin.Call(FF_GET_INFO, 0u).PointerValue);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->APIMajorVersion, 2u);
  EXPECT_EQ(info->APIMinorVersion, 1u);
  // The id is four characters with no NUL after them, so the length is given explicitly.
  EXPECT_EQ(std::string(info->PluginUniqueID, 4), "QZGR");
  // Not NUL-terminated in the record: the 16 bytes are the name padded with NULs.
  const char expectedName[16] = "Qiv Glorp";
  // Comparing all 16 bytes also covers the 7 zero bytes that follow the 9 characters of the name;
  // a string comparison would stop at the first of them.
  EXPECT_EQ(std::memcmp(info->PluginName, expectedName, 16), 0)
      << std::string(info->PluginName, 16);
  EXPECT_EQ(info->PluginType, FF_EFFECT);

  const auto* ext =
      static_cast<const PluginExtendedInfoStruct*>(plugin.Call(FF_GET_EXTENDED_INFO, 0u).PointerValue);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->PluginMajorVersion, 1u);
  EXPECT_EQ(ext->PluginMinorVersion, 0u);
  // Hosts print both texts without testing for NULL.
  ASSERT_NE(ext->Description, nullptr);
  ASSERT_NE(ext->About, nullptr);
  EXPECT_STREQ(ext->Description, "");
  EXPECT_STREQ(ext->About, "");
  EXPECT_EQ(ext->FreeFrameExtendedDataSize, 0u);
}

TEST_F(PluginRecordTest, Capabilities) {
  struct Case {
    FFUInt32 capability;
    uint64_t answer;
  };
  // These answers are values, not status codes, so 0 here means "no" rather than success. A
  // minimum and a maximum of 1 together say that the effect takes exactly one input.
  const Case cases[] = {
      {FF_CAP_SET_TIME, 1},
      {FF_CAP_MINIMUM_INPUT_FRAMES, 1},
      {FF_CAP_MAXIMUM_INPUT_FRAMES, 1},
      {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0},
      // Retired CPU-era capabilities.
      {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {15, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Bits(plugin.Call(FF_GET_PLUGIN_CAPS, c.capability)), c.answer)
        << "capability " << c.capability;
}

// One row of the expected panel. For an option, defaultValue is the index of a label; for a plain
// parameter, labels stays empty, and ParameterPanel then expects a single element.
struct ParamSpec {
  const char* name;
  FFUInt32 type;
  float defaultValue;
  float min;
  float max;
  std::vector<std::string> labels;
};

// The host's panel: the effect's eleven parameters, then the framework's
// fourteen. Option ranges run 0 .. labels - 1 and their defaults are indices.
const std::vector<ParamSpec>& ExpectedParameters() {
  // Built once, on the first call, so the returned reference stays valid. A row's position is the
  // parameter's index, and other tests use these numbers directly: 1 is Vein_Scale, 14 is
  // Motion_Decay, and 25 is the first index past the end. Inserting, removing or moving a row
  // means revisiting them.
  static const std::vector<ParamSpec> table = {
      {"Palette", FF_TYPE_OPTION, 2, 0, 4, {"Rainbow Metal", "Green Glorp", "Violet", "Gold", "Ice"}},
      {"Vein_Scale", FF_TYPE_STANDARD, 11, 1, 24, {}},
      {"Vein_Width", FF_TYPE_STANDARD, 0.4f, 0, 1, {}},
      {"Coverage", FF_TYPE_STANDARD, 1, 0, 1, {}},
      {"Flow", FF_TYPE_STANDARD, 0.35f, 0, 3, {}},
      {"Iridescence", FF_TYPE_STANDARD, 0.15f, 0, 1, {}},
      {"Gloss", FF_TYPE_STANDARD, 0.85f, 0, 1, {}},
      {"Metal", FF_TYPE_STANDARD, 0.85f, 0, 1, {}},
      {"Rim_3D", FF_TYPE_STANDARD, 0.45f, 0, 1, {}},
      {"Drip", FF_TYPE_STANDARD, 0.4f, 0, 1, {}},
      {"Volume_3D", FF_TYPE_STANDARD, 0, 0, 1, {}},
      {"Motion_Mode", FF_TYPE_OPTION, 0, 0, 1, {"No Motion", "Motion"}},
      {"Motion", FF_TYPE_STANDARD, 1, 0, 1, {}},
      {"Motion_Sens", FF_TYPE_STANDARD, 0.6f, 0, 1, {}},
      {"Motion_Decay", FF_TYPE_STANDARD, 0.92f, 0, 0.99f, {}},
      {"Debris", FF_TYPE_STANDARD, 0.35f, 0, 1, {}},
      {"Collide", FF_TYPE_STANDARD, 1, 0, 1, {}},
      {"Ground", FF_TYPE_STANDARD, 1, 0, 1, {}},
      {"Material", FF_TYPE_OPTION, 0, 0, 11,
       {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
        "Sparks", "Sand Dust", "Digital"}},
      {"Edge_Smooth", FF_TYPE_STANDARD, 0.8f, 0, 1, {}},
      {"Inertia", FF_TYPE_STANDARD, 1, 0, 2, {}},
      {"Scope", FF_TYPE_OPTION, 1, 0, 1, {"Full Frame", "Person"}},
      {"Mask_Source", FF_TYPE_OPTION, 0, 0, 1, {"Alpha (QivAlpha)", "Luma Key"}},
      {"Luma_Key", FF_TYPE_STANDARD, 0.12f, 0, 1, {}},
      {"Render_Scale", FF_TYPE_OPTION, 0, 0, 3, {"Auto", "Full", "75%", "50%"}},
  };
  return table;
}

TEST_F(PluginRecordTest, ParameterPanel) {
  const auto& expected = ExpectedParameters();
  // Fatal on a mismatch, because the loop below uses the table's size as the range of valid
  // indices.
  ASSERT_EQ(Bits(plugin.Call(FF_GET_NUM_PARAMETERS, 0u)), expected.size());
  for (FFUInt32 i = 0; i < expected.size(); ++i) {
    const ParamSpec& want = expected[i];
    SCOPED_TRACE(std::to_string(i) + " " + want.name);

    const auto* name = static_cast<const char*>(plugin.Call(FF_GET_PARAMETER_NAME, i).PointerValue);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, want.name);

    // The display name is the parameter name with each underscore turned into a space, so "Rim_3D"
    // must be shown as "Rim 3D".
    std::string shown = want.name;
    std::replace(shown.begin(), shown.end(), '_', ' ');
    char display[64];
    // A non-zero fill, so the text ends in the right place only if the plugin writes the NUL
    // itself.
    std::memset(display, 0x7f, sizeof display);
    GetStringStruct displayArg{i, display, sizeof display - 1};
    ASSERT_EQ(Bits(plugin.Call(FF_GET_PARAM_DISPLAY_NAME, &displayArg)), FF_SUCCESS);
    EXPECT_EQ(std::string(display), shown);

    EXPECT_EQ(Bits(plugin.Call(FF_GET_PARAMETER_TYPE, i)), want.type);
    const FFMixed def = plugin.Call(FF_GET_PARAMETER_DEFAULT, i);
    // A float fills only the lower 32 bits of the union; the upper half must be zero here too, as
    // for integer answers.
    EXPECT_EQ(Bits(def) >> 32, 0u);
    EXPECT_FLOAT_EQ(FFMixedToFloat(def), want.defaultValue);
    // -99 lies outside every range in the table, so a bound the plugin leaves unwritten shows up
    // as a mismatch.
    GetRangeStruct range{i, -99.0f, -99.0f};
    ASSERT_EQ(Bits(plugin.Call(FF_GET_RANGE, &range)), FF_SUCCESS);
    EXPECT_FLOAT_EQ(range.min, want.min);
    EXPECT_FLOAT_EQ(range.max, want.max);
    EXPECT_EQ(Bits(plugin.Call(FF_GET_PARAMETER_USAGE, i)), FF_USAGE_STANDARD);
    EXPECT_EQ(Bits(plugin.Call(FF_GET_PARAM_VISIBILITY, i)), 1u);
    // Eight bytes may cut a longer group name, so only the status is checked here.
    // EveryParameterAnswersItsGroup compares the text.
    char group[8] = "x";
    GetStringStruct groupArg{i, group, sizeof group};
    EXPECT_EQ(Bits(plugin.Call(FF_GET_PARAM_GROUP, &groupArg)), FF_SUCCESS);

    // A plain parameter counts as one element although it has no labels, so the loop below does
    // not run for it. Palette, with five labels, must answer 5.
    const FFUInt32 elements = want.type == FF_TYPE_OPTION ? want.labels.size() : 1;
    EXPECT_EQ(Bits(plugin.Call(FF_GET_NUM_PARAMETER_ELEMENTS, i)), elements);
    for (FFUInt32 e = 0; e < want.labels.size(); ++e) {
      GetParameterElementNameStruct arg{i, e};
      const auto* label =
          static_cast<const char*>(plugin.Call(FF_GET_PARAMETER_ELEMENT_NAME, &arg).PointerValue);
      // Fatal, because building a std::string from a null pointer is undefined.
      ASSERT_NE(label, nullptr) << "element " << e;
      EXPECT_EQ(std::string(label), want.labels[e]);
      // A host that picks a label sets the element's value: it must be the index.
      const FFMixed value = plugin.Call(FF_GET_PARAMETER_ELEMENT_DEFAULT, &arg);
      EXPECT_EQ(Bits(value) >> 32, 0u);
      // Exact comparison is fine: small whole numbers have an exact float representation.
      EXPECT_EQ(FFMixedToFloat(value), static_cast<float>(e)) << "element " << e;
    }
  }
}

TEST_F(PluginRecordTest, StringCopiesHonourMaxToWrite) {
  // "Vein Scale" cut to 4 characters: no NUL is owed and nothing past the 4
  // characters may be written.
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // Index 1 is Vein_Scale. The limit of 4 is deliberately below the real 16 bytes, so a write past
  // the limit still lands inside the buffer, where the test can see it.
  GetStringStruct arg{1, buffer, 4};
  ASSERT_EQ(Bits(plugin.Call(FF_GET_PARAM_DISPLAY_NAME, &arg)), FF_SUCCESS);
  // Reads one character more than was asked for: the fifth must still be the '#' of the fill.
  EXPECT_EQ(std::string(buffer, 5), "Vein#");
}

// Code 50 without an instance: every parameter answers its section, copied
// whole into a roomy buffer and NUL-terminated where there is room.
TEST_F(PluginRecordTest, EveryParameterAnswersItsGroup) {
  const auto& expected = hosttest::GlorpGroups();
  ASSERT_EQ(Bits(plugin.Call(FF_GET_NUM_PARAMETERS, 0u)), expected.size());
  for (FFUInt32 i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(std::to_string(i) + " " + expected[i].name);
    // Checking the name at each index as well shows that the group table follows the plugin's
    // order, so that a group is not compared with the wrong parameter's.
    EXPECT_STREQ(static_cast<const char*>(plugin.Call(FF_GET_PARAMETER_NAME, i).PointerValue),
                 expected[i].name);
    char group[64];
    // With no zero byte in the fill, the comparison below succeeds only if the plugin terminates
    // the text.
    std::memset(group, '#', sizeof group);
    GetStringStruct arg{i, group, sizeof group};
    ASSERT_EQ(Bits(plugin.Call(FF_GET_PARAM_GROUP, &arg)), FF_SUCCESS);
    EXPECT_STREQ(group, expected[i].group);
  }
}

// A host buffer shorter than the group gets the first maxToWrite characters
// and nothing past them (no NUL is owed); one exactly as long gets the name
// without a NUL; 0 characters asked is a failure that writes nothing.
TEST_F(PluginRecordTest, GroupCopiesHonourMaxToWrite) {
  struct Case {
    FFUInt32 index;  // Motion_Decay, in "Motion"
    FFUInt32 maxToWrite;
    uint64_t answer;
    const char* buffer;  // the first 8 characters afterwards
  };
  // "Motion" has 6 characters, so 6 leaves no room for a NUL and 7 is the smallest size that gets
  // one. The untouched '#' characters show where writing stopped.
  const Case cases[] = {
      {14, 3, FF_SUCCESS, "Mot#####"},
      {14, 1, FF_SUCCESS, "M#######"},
      {14, 6, FF_SUCCESS, "Motion##"},
      {14, 7, FF_SUCCESS, "Motion\0#"},
      {14, 0, kFailBits, "########"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("maxToWrite " + std::to_string(c.maxToWrite));
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    GetStringStruct arg{c.index, buffer, c.maxToWrite};
    EXPECT_EQ(Bits(plugin.Call(FF_GET_PARAM_GROUP, &arg)), c.answer);
    // Both strings are built with a length of 8, since the "Motion\0#" case has a NUL in the
    // middle and would otherwise be compared only up to it. Each literal in the table must
    // therefore hold at least 8 characters.
    EXPECT_EQ(std::string(buffer, 8), std::string(c.buffer, 8));
  }
}

// A call a host should not make, and the answer it must get anyway.
struct BadCall {
  const char* what;
  FFUInt32 code;
  FFMixed input;
  bool answersPointer;  // NULL instead of the failure code
};

// Makes each call with the given instance and compares the whole 64-bit answer: 0 where the call
// answers a pointer, kFailBits elsewhere. The checks are not fatal, so one wrong answer does not
// hide the rest of the list.
void ExpectRefused(const PluginLibrary& plugin, const std::vector<BadCall>& calls,
                   FFInstanceID instance) {
  for (const BadCall& c : calls) {
    const uint64_t answer = Bits(plugin.Call(c.code, c.input, instance));
    EXPECT_EQ(answer, c.answersPointer ? 0u : kFailBits)
        << c.what << " (code " << c.code << ", instance " << instance << ")";
  }
}

// Stores only the address, so the argument must outlive the call. That is why the tests keep their
// structs in named locals declared before the table.
FFMixed Ptr(const void* p) { return FFMixedFromPointer(p); }
FFMixed U(FFUInt32 v) { return FFMixedFromUInt(v); }

TEST_F(PluginRecordTest, GlobalCallsRefuseBadArguments) {
  // The parameters run from 0 to 24, so 25 is the nearest index that must be refused.
  GetRangeStruct range{25, 0, 0};
  // Palette (index 0) has labels 0 to 4, so element 5 is the first past them. Vein_Scale (index 1)
  // is plain and has element 0 only, so element 1 must be refused.
  GetParameterElementNameStruct element25{25, 0}, pastLabels{0, 5}, plainElement1{1, 1};
  char buffer[16];
  // Each of these three has a single fault: a bad index with a usable buffer, a valid index with
  // no characters asked, and a valid index with no address. A refusal can then be put down to that
  // fault.
  GetStringStruct string25{25, buffer, sizeof buffer};
  GetStringStruct nothingAsked{0, buffer, 0};
  GetStringStruct noAddress{0, nullptr, sizeof buffer};
  const std::vector<BadCall> calls = {
      {"name of index 25", FF_GET_PARAMETER_NAME, U(25), true},
      {"default of index 25", FF_GET_PARAMETER_DEFAULT, U(25), false},
      {"type of index 25", FF_GET_PARAMETER_TYPE, U(25), false},
      {"range of index 25", FF_GET_RANGE, Ptr(&range), false},
      {"element count of index 25", FF_GET_NUM_PARAMETER_ELEMENTS, U(25), false},
      {"element name of index 25", FF_GET_PARAMETER_ELEMENT_NAME, Ptr(&element25), true},
      {"element value of index 25", FF_GET_PARAMETER_ELEMENT_DEFAULT, Ptr(&element25), false},
      {"usage of index 25", FF_GET_PARAMETER_USAGE, U(25), false},
      {"visibility of index 25", FF_GET_PARAM_VISIBILITY, U(25), false},
      {"group of index 25", FF_GET_PARAM_GROUP, Ptr(&string25), false},
      {"display name of index 25", FF_GET_PARAM_DISPLAY_NAME, Ptr(&string25), false},
      {"element name past the labels", FF_GET_PARAMETER_ELEMENT_NAME, Ptr(&pastLabels), true},
      {"element value past the labels", FF_GET_PARAMETER_ELEMENT_DEFAULT, Ptr(&pastLabels), false},
      {"second element of a plain parameter", FF_GET_PARAMETER_ELEMENT_NAME, Ptr(&plainElement1),
       true},
      {"null range", FF_GET_RANGE, Ptr(nullptr), false},
      {"null group", FF_GET_PARAM_GROUP, Ptr(nullptr), false},
      {"null display name", FF_GET_PARAM_DISPLAY_NAME, Ptr(nullptr), false},
      {"null element name", FF_GET_PARAMETER_ELEMENT_NAME, Ptr(nullptr), true},
      {"null element value", FF_GET_PARAMETER_ELEMENT_DEFAULT, Ptr(nullptr), false},
      // Instantiate answers the failure code in the pointer.
      {"instantiate without a viewport", FF_INSTANTIATE_GL, Ptr(nullptr), false},
      {"group with no characters asked", FF_GET_PARAM_GROUP, Ptr(&nothingAsked), false},
      {"display name with no characters asked", FF_GET_PARAM_DISPLAY_NAME, Ptr(&nothingAsked),
       false},
      {"group without an address", FF_GET_PARAM_GROUP, Ptr(&noAddress), false},
  };
  // These calls concern the plugin as a whole, so they carry no instance.
  ExpectRefused(plugin, calls, nullptr);
}

TEST_F(PluginRecordTest, RetiredAndUnknownCodesFail) {
  std::vector<BadCall> calls;
  for (FFUInt32 code : {1u, 3u, 11u, 12u, 14u}) calls.push_back({"retired", code, U(0), false});
  // If one of these codes is ever given a meaning in the plugin, it has to leave this range, or
  // the test will fail.
  for (FFUInt32 code = 24; code <= 30; ++code) calls.push_back({"unknown", code, U(0), false});
  calls.push_back({"unknown", 99, U(0), false});
  ExpectRefused(plugin, calls, nullptr);
}

TEST_F(PluginRecordTest, InstanceCallsRefuseIdsThatAreNotLive) {
  // The arguments from here on are well formed, so that the instance id is what the plugin has to
  // refuse. Index 1 is Vein_Scale, for instance, and 5 lies inside its range of 1 to 24.
  SetParameterStruct set{1, FFMixedFromFloat(5.0f)};
  SetParameterElementValueStruct setElement{1, 0, FFMixedFromFloat(5.0f)};
  FFGLTextureStruct texture{16, 16, 16, 16, 1};
  FFGLTextureStruct* textures[1] = {&texture};
  // One input texture and host framebuffer 0. No GL context is current, so the refusal has to come
  // before any GL work.
  ProcessOpenGLStruct frame{1, textures, 0};
  double seconds = 1.0;
  FFGLViewportStruct viewport{0, 0, 64, 64};
  SetBeatinfoStruct beat{120.0f, 0.5f};
  SetHostinfoStruct hostInfo{"test", "1"};
  GetParamEventsStruct events{0, nullptr};
  const std::vector<BadCall> calls = {
      {"display text", FF_GET_PARAMETER_DISPLAY, U(1), true},
      {"set parameter", FF_SET_PARAMETER, Ptr(&set), false},
      {"get parameter", FF_GET_PARAMETER, U(1), false},
      {"input status", FF_GET_INPUT_STATUS, U(0), false},
      {"process frame", FF_PROCESS_OPENGL, Ptr(&frame), false},
      {"deinstantiate", FF_DEINSTANTIATE_GL, U(0), false},
      {"set time", FF_SET_TIME, Ptr(&seconds), false},
      {"connect", FF_CONNECT, U(0), false},
      {"disconnect", FF_DISCONNECT, U(0), false},
      {"resize", FF_RESIZE, Ptr(&viewport), false},
      {"set element value", FF_SET_PARAMETER_ELEMENT_VALUE, Ptr(&setElement), false},
      {"set beat", FF_SET_BEATINFO, Ptr(&beat), false},
      {"set host info", FF_SET_HOSTINFO, Ptr(&hostInfo), false},
      {"set sample rate", FF_SET_SAMPLERATE, U(48000), false},
      {"parameter events", FF_GET_PARAM_EVENTS, Ptr(&events), false},
      {"enable capability", FF_ENABLE_PLUGIN_CAP, U(16), false},
  };
  // A readable address that the plugin never handed out: being non-null is not enough to make an
  // id live.
  int somewhere = 0;
  // Null, an address that is no instance, and the failure code a host got
  // back from a failed instantiation.
  for (FFInstanceID bogus : {static_cast<FFInstanceID>(nullptr), static_cast<FFInstanceID>(&somewhere),
                             reinterpret_cast<FFInstanceID>(uintptr_t{FF_FAIL})})
    ExpectRefused(plugin, calls, bogus);
}

}  // namespace
