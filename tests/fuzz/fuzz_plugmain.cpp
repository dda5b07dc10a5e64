// Fuzz target: sequences of host calls without GL. Every call is answered
// without a crash; random codes, indices, values (NaN, infinities, huge),
// null and well-formed structures with random contents, random and stale ids.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ffgl/PluginMain.h"
#include "tests/fuzz/FuzzReader.h"

using fuzz::Reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  std::vector<FFInstanceID> ids = {nullptr, reinterpret_cast<FFInstanceID>(0x1000),
                                   reinterpret_cast<FFInstanceID>(0xFFFFFFFFu)};
  // Buffers that well-formed calls point into.
  char text[64];
  SetParameterStruct set{};
  GetRangeStruct range{};
  GetStringStruct str{};
  GetParameterElementNameStruct element{};
  SetParameterElementValueStruct setElement{};
  GetParamEventsStruct events{};
  ParamEventStruct eventBuffer[4];
  SetBeatinfoStruct beat{};
  SetHostinfoStruct host{"fuzz", "1"};
  double time = 0.0;
  FFGLViewportStruct viewport{};
  FFGLTextureStruct* noTextures[3] = {nullptr, nullptr, nullptr};
  ProcessOpenGLStruct frame{};
  while (!in.Empty()) {
    const uint32_t code = in.U32() % 56;
    const uint32_t pick = in.U32();
    FFMixed value;
    value.PointerValue = nullptr;
    set = {in.U32() % 30, FFMixedFromFloat(in.F32())};
    range = {in.U32() % 30, 0.0f, 0.0f};
    str = {in.U32() % 30, text, static_cast<FFUInt32>(in.U32() % (sizeof text + 1))};
    element = {in.U32() % 30, in.U32() % 16};
    setElement = {in.U32() % 30, in.U32() % 16, FFMixedFromFloat(in.F32())};
    events = {in.U32() % 5, (pick & 16) ? eventBuffer : nullptr};
    beat = {in.F32(), in.F32()};
    time = static_cast<double>(in.F32());
    viewport = {in.U32() % 64, in.U32() % 64, in.U32() % 20000, in.U32() % 20000};
    frame = {in.U32() % 3, (pick & 32) ? noTextures : nullptr, 0};
    // Codes that take a pointer get null or the structure a host passes with
    // them (a host passing another type is beyond any plugin's defence);
    // the others get any integer.
    void* structure = nullptr;
    switch (code) {
      case 8: structure = &set; break;
      case 17: structure = &frame; break;
      case 18: case 23: structure = &viewport; break;
      case 20: structure = &time; break;
      case 35: case 36: case 44: case 48: structure = &element; break;
      case 37: structure = &setElement; break;
      case 38: structure = &beat; break;
      case 39: structure = &host; break;
      case 41: structure = &range; break;
      case 46: structure = &events; break;
      case 50: case 51: structure = &str; break;
      case 42: structure = nullptr; break;
      default: value.UIntValue = (pick & 1) ? in.U32() : in.U32() % 32; break;
    }
    if (structure && (pick & 2)) value.PointerValue = structure;
    const FFInstanceID id = ids[in.U32() % ids.size()];
    // Instantiate GL needs a context; without one it must fail, and nothing
    // here calls it with one.
    const FFMixed result = ffgl::PlugMain(code, value, id);
    if (code == 18 && result.PointerValue && result.PointerValue != reinterpret_cast<void*>(0xFFFFFFFFu))
      ids.push_back(result.PointerValue);
  }
  ffgl::PlugMain(2, FFMixedFromUInt(0), nullptr);
  return 0;
}
