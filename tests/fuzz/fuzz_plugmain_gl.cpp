// Fuzz target: host call sequences with GL, on a headless llvmpipe context.
// Each input is a short show: instantiate, resize (0x0, 1x1, 16384x16,
// 8000x8000 among ordinary sizes), parameter values (NaN, infinities, huge),
// host times (negative, NaN, huge, backwards), beat phases outside 0..1,
// frames whose inputs have odd visible and hardware sizes (hardware size 0
// too) and deinstantiate, on live, stale and made-up ids.
//
// Invariants, checked after every call: no GL error, the host's GL state as
// it was handed over; a frame with a usable input on a live instance with a
// non-empty viewport succeeds and leaves premultiplied colour (rgb <= alpha);
// once every instance is gone, no GL object the plugin made is alive.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ffgl/PluginMain.h"
#include "tests/fuzz/FuzzGL.h"
#include "tests/fuzz/FuzzReader.h"
#include "tools/hostlib/GLDebug.h"
#include "tools/hostlib/GLNames.h"
#include "tools/hostlib/GLState.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/InputTexture.h"

namespace {

using fuzz::Reader;

struct Size {
  unsigned width, height;
};

// Viewports: the hostile sizes and a spread of ordinary ones, which stay the
// most likely so that most inputs reach frames in a few milliseconds.
const Size kViewports[] = {{0, 0},     {1, 1},     {16384, 16}, {8000, 8000}, {16, 16384},
                           {0, 180},   {320, 0},   {2, 3},      {64, 36},     {97, 55},
                           {160, 90},  {320, 180}, {180, 320},  {128, 128},   {33, 250},
                           {250, 33}};
// Visible sizes of input textures.
const unsigned kInputSides[] = {0, 1, 3, 17, 64, 90, 160, 333};

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_plugmain_gl: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// FUZZ_TRACE=1 prints every call, to read a finding's input back.
bool tracing = false;

fxhost::HeadlessGL* context = nullptr;
fxhost::LiveGLNames* baseline = nullptr;

struct Instance {
  FFInstanceID id;
  Size viewport;
};

class Show {
 public:
  ~Show() {
    for (const Instance& instance : live) Call(FF_DEINSTANTIATE_GL, FFMixedFromUInt(0), instance.id);
    live.clear();
    framebuffer.Release();
    input.Release();
  }

  void Run(Reader& in) {
    int frames = 0;
    for (int op = 0; op < 24 && !in.Empty(); ++op) {
      switch (in.U8() % 8) {
        case 0: Instantiate(kViewports[in.U8() % 16]); break;
        case 1: Deinstantiate(in); break;
        case 2: Resize(in); break;
        case 3: SetParameter(in); break;
        case 4: SetTime(in); break;
        case 5: SetBeat(in); break;
        default:
          if (frames < 4) {
            ++frames;
            Frame(in);
          }
          break;
      }
    }
  }

 private:
  // The id a call goes to: a live one, a stale one, a made-up one or null.
  FFInstanceID PickId(Reader& in, Instance** instance) {
    const uint8_t pick = in.U8();
    *instance = nullptr;
    if (!live.empty() && pick < 200) {
      *instance = &live[pick % live.size()];
      return (*instance)->id;
    }
    if (!stale.empty() && pick < 230) return stale[pick % stale.size()];
    if (pick < 245) return reinterpret_cast<FFInstanceID>(static_cast<uintptr_t>(in.U32()));
    return nullptr;
  }

  // The host binds its framebuffer at the instance's viewport before a call;
  // an empty viewport still gets a 1x1 framebuffer.
  void Bind(Size viewport) {
    const unsigned w = viewport.width ? viewport.width : 1;
    const unsigned h = viewport.height ? viewport.height : 1;
    if (!framebuffer.IsValid() || framebuffer.Width() != w || framebuffer.Height() != h) {
      std::string error;
      if (!framebuffer.Create(w, h, &error)) Fail("host framebuffer: " + error);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Name());
    glViewport(0, 0, static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
  }

  FFMixed Call(FFUInt32 code, FFMixed value, FFInstanceID id, Size viewport = {1, 1}) {
    Bind(viewport);
    fxhost::WatchGLErrors();
    fxhost::TakeGLErrors();
    const fxhost::GLStateSnapshot before = fxhost::CaptureGLState();
    if (tracing) {
      std::fprintf(stderr, "call %u id %p viewport %ux%u", code, id, viewport.width, viewport.height);
      if (code == FF_PROCESS_OPENGL && value.PointerValue) {
        const auto* frame = static_cast<const ProcessOpenGLStruct*>(value.PointerValue);
        std::fprintf(stderr, " inputs %u", frame->numInputTextures);
        if (frame->numInputTextures && frame->inputTextures && frame->inputTextures[0]) {
          const FFGLTextureStruct& t = *frame->inputTextures[0];
          std::fprintf(stderr, " %ux%u in %ux%u handle %u", t.Width, t.Height, t.HardwareWidth,
                       t.HardwareHeight, t.Handle);
        }
      } else if (code == FF_INSTANTIATE_GL || code == FF_RESIZE) {
        if (const auto* v = static_cast<const FFGLViewportStruct*>(value.PointerValue))
          std::fprintf(stderr, " to %ux%u", v->width, v->height);
      }
      std::fprintf(stderr, "\n");
    }
    const FFMixed result = ffgl::PlugMain(code, value, id);
    const std::vector<std::string> errors = fxhost::TakeGLErrors();
    const std::vector<std::string> changes =
        fxhost::CompareGLState(before, fxhost::CaptureGLState());
    if (!errors.empty()) Fail("code " + std::to_string(code) + ": GL error: " + errors[0]);
    if (!changes.empty()) Fail("code " + std::to_string(code) + ": state: " + changes[0]);
    return result;
  }

  void Instantiate(Size viewport) {
    const FFGLViewportStruct v{0, 0, viewport.width, viewport.height};
    const FFMixed result = Call(FF_INSTANTIATE_GL, FFMixedFromPointer(&v), nullptr, viewport);
    if (result.PointerValue && reinterpret_cast<uintptr_t>(result.PointerValue) != FF_FAIL)
      live.push_back({result.PointerValue, viewport});
  }

  void Deinstantiate(Reader& in) {
    Instance* instance;
    const FFInstanceID id = PickId(in, &instance);
    const FFUInt32 result = Call(FF_DEINSTANTIATE_GL, FFMixedFromUInt(0), id).UIntValue;
    if (!instance) {
      if (result == FF_SUCCESS) Fail("deinstantiate of an unknown id succeeded");
      return;
    }
    stale.push_back(id);
    live.erase(live.begin() + (instance - live.data()));
  }

  void Resize(Reader& in) {
    Instance* instance;
    const FFInstanceID id = PickId(in, &instance);
    const Size size = kViewports[in.U8() % 16];
    const FFGLViewportStruct v{0, 0, size.width, size.height};
    const bool asPointer = in.U8() != 0;
    const FFUInt32 result =
        Call(FF_RESIZE, asPointer ? FFMixedFromPointer(&v) : FFMixedFromPointer(nullptr), id, size)
            .UIntValue;
    if (instance && asPointer && result == FF_SUCCESS) instance->viewport = size;
  }

  void SetParameter(Reader& in) {
    Instance* instance;
    const FFInstanceID id = PickId(in, &instance);
    const SetParameterStruct set{in.U8() % 28u, FFMixedFromFloat(in.F32())};
    Call(FF_SET_PARAMETER, FFMixedFromPointer(&set), id);
  }

  void SetTime(Reader& in) {
    Instance* instance;
    const FFInstanceID id = PickId(in, &instance);
    static const double kTimes[] = {-5.0, -1e12, NAN, INFINITY, -INFINITY, 1e300, 1e15, 0.0};
    const uint8_t pick = in.U8();
    if (pick < 64) {
      time = kTimes[pick % 8];
    } else if (pick < 128) {
      time -= 0.5 + pick % 7;  // backwards
    } else {
      time += 1.0 / 60.0;
    }
    Call(FF_SET_TIME, FFMixedFromPointer(&time), id);
  }

  void SetBeat(Reader& in) {
    Instance* instance;
    const FFInstanceID id = PickId(in, &instance);
    static const float kBpm[] = {120.0f, 0.0f, -60.0f, NAN, INFINITY, 1e9f, 1e-9f, 174.0f};
    static const float kPhase[] = {-3.5f, 1.5f, 0.25f, NAN, 1e9f, -INFINITY, 1.0f, 0.999f};
    const SetBeatinfoStruct beat{kBpm[in.U8() % 8], kPhase[in.U8() % 8]};
    Call(FF_SET_BEATINFO, FFMixedFromPointer(&beat), id);
  }

  // An input the size of its hardware texture (at most 512 a side), a soft
  // premultiplied disc; the description handed over may claim other sizes.
  void Frame(Reader& in) {
    Instance* instance;
    const FFInstanceID id = PickId(in, &instance);
    const uint8_t shape = in.U8();
    const unsigned vw = kInputSides[shape % 8], vh = kInputSides[(shape >> 3) % 8];
    unsigned hw = vw, hh = vh;
    switch (shape >> 6) {
      case 0: break;
      case 1: hw += 13; hh += 7; break;       // rounded up by the host
      case 2: hw = 0; hh = in.U8() % 2 ? 0 : vh; break;  // no hardware size
      case 3: hw = vw / 2; hh = vh; break;    // visible larger than hardware
    }
    const unsigned tw = std::min(hw ? hw : vw, 512u), th = std::min(hh ? hh : vh, 512u);
    const bool haveTexture = tw > 0 && th > 0;
    if (haveTexture) {
      std::vector<uint8_t> pixels(static_cast<size_t>(tw) * th * 4);
      const uint8_t tint = in.U8();
      for (unsigned y = 0; y < th; ++y)
        for (unsigned x = 0; x < tw; ++x) {
          const float dx = (x + 0.5f) / tw - 0.5f, dy = (y + 0.5f) / th - 0.5f;
          const float a = std::max(0.0f, 1.0f - 3.0f * std::sqrt(dx * dx + dy * dy));
          uint8_t* p = &pixels[(static_cast<size_t>(y) * tw + x) * 4];
          p[0] = static_cast<uint8_t>(a * tint);
          p[1] = static_cast<uint8_t>(a * 200.0f);
          p[2] = static_cast<uint8_t>(a * (255 - tint));
          p[3] = static_cast<uint8_t>(a * 255.0f);
        }
      std::string error;
      if (!input.Upload(pixels.data(), tw, th, 0, 0, &error)) Fail("input: " + error);
    }
    FFGLTextureStruct texture{vw, vh, hw, hh, haveTexture ? input.Name() : 0u};
    const uint8_t form = in.U8();
    if (form % 4 == 0) texture.Handle = 0;
    FFGLTextureStruct* textures[2] = {&texture, (form & 4) ? &texture : nullptr};
    const FFUInt32 count = (form >> 3) % 3;
    const bool nullList = (form & 64) != 0;
    const Size viewport = instance ? instance->viewport : Size{1, 1};
    Bind(viewport);  // may remake the framebuffer: its name is read after
    ProcessOpenGLStruct frame{count, nullList ? nullptr : textures, framebuffer.Name()};
    const bool asPointer = (form & 128) == 0;
    const FFUInt32 result =
        Call(FF_PROCESS_OPENGL, FFMixedFromPointer(asPointer ? &frame : nullptr), id, viewport)
            .UIntValue;

    // Outputs of any shape draw: the analysis field of a viewport much taller
    // than wide grows narrower instead of taller than a texture may be.
    const bool usable = instance && asPointer && count >= 1 && !nullList && texture.Handle != 0 &&
                        vw > 0 && vh > 0 && hw > 0 && hh > 0 && viewport.width > 0 &&
                        viewport.height > 0;
    if (usable && result != FF_SUCCESS) Fail("a frame with a usable input failed");
    if (!instance && result == FF_SUCCESS) Fail("a frame on an unknown id succeeded");
    if (result == FF_SUCCESS) CheckPremultiplied(viewport);
  }

  void CheckPremultiplied(Size viewport) {
    const int w = static_cast<int>(std::min(viewport.width, 256u));
    const int h = static_cast<int>(std::min(viewport.height, 256u));
    if (w <= 0 || h <= 0) return;
    const std::vector<uint8_t> rgba = framebuffer.ReadPixels(0, 0, w, h);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c)
        if (rgba[i + c] > rgba[i + 3] + 1)
          Fail("colour above alpha at pixel " + std::to_string(i / 4) + ": " +
               std::to_string(rgba[i + c]) + " > " + std::to_string(rgba[i + 3]));
  }

  std::vector<Instance> live;
  std::vector<FFInstanceID> stale;
  double time = 0.0;
  fxhost::HostFramebuffer framebuffer;
  fxhost::InputTexture input;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tracing = std::getenv("FUZZ_TRACE") != nullptr;
  context = fuzz::StartPluginWithGL(Fail);
  baseline = new fxhost::LiveGLNames(fxhost::LiveGLNames::Scan());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  {
    Show show;
    show.Run(in);
  }
  // Every instance is gone: nothing the plugin made may be left, except the
  // pass-timing queries a process keeps.
  const std::vector<std::string> alive =
      fxhost::LiveGLNames::Scan().AddedSince(*baseline, {fxhost::GLKind::Query});
  if (!alive.empty()) Fail("alive after the last deinstantiate: " + alive[0]);
  return 0;
}
