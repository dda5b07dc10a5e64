// Differential fuzz target: two instances, A and B, get the same calls through
// plugMain on one headless llvmpipe context, for up to 48 frames of the moving
// test performer each input: resizes, parameter values, input changes (its
// size, the hardware size around it), instance queries and re-instantiation
// between frames. A's host hands every call over in the protocol's state; B's
// host is careless, with a state the input chooses and changes between calls:
// face culling, polygon mode GL_LINE, rasterizer discard, a logic op,
// blending on either draw buffer, the second draw buffer's colour mask, depth
// and stencil tests, sampler objects on the units, a program, vertex array
// and textures of its own bound, a pixel-unpack buffer, its input texture's
// filters, wrapping and mipmap levels, an occlusion query or conditional
// rendering running around the call.
//
// Checked after every call: both answer the same; neither raises a GL error;
// B's host gets its state back as it set it (the program, textures and active
// unit may also come back at the protocol's defaults) and ends its queries
// without an error; after every frame, B's picture equals A's bit for bit.
//
//   fuzz_differential_gl -max_total_time=1800 -timeout=600 corpus/differential
//
// FUZZ_TRACE=1 prints the calls of an input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ffgl/PluginMain.h"
#include "tests/fuzz/FuzzGL.h"
#include "tests/fuzz/FuzzReader.h"
#include "tools/hostlib/CarelessHost.h"
#include "tools/hostlib/GLDebug.h"
#include "tools/hostlib/GLState.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/Image.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

using fuzz::Reader;

struct Size {
  unsigned width, height;
};

// Small outputs of every shape, so that 48 frames of two instances stay
// within a few seconds on llvmpipe: landscape, portrait, square, strips.
const Size kViewports[] = {{96, 54}, {160, 90}, {54, 96}, {64, 64},
                           {200, 16}, {8, 240}, {121, 67}, {32, 180}};
constexpr int kMaxFrames = 48;
constexpr int kMaxOps = 160;

bool tracing = false;
fxhost::HeadlessGL* context = nullptr;

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_differential_gl: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void Trace(const char* format, unsigned a = 0, unsigned b = 0) {
  if (!tracing) return;
  std::fprintf(stderr, format, a, b);
  std::fprintf(stderr, "\n");
}

// One careless state, set on B's host before a call.
enum Careless : uint32_t {
  kCullFront = 1u << 0,
  kCullBackClockwise = 1u << 1,
  kPolygonLine = 1u << 2,
  kRasterizerDiscard = 1u << 3,
  kLogicOp = 1u << 4,
  kBlendBoth = 1u << 5,
  kBlendSecondOnly = 1u << 6,
  kSecondMaskOff = 1u << 7,
  kDepthNever = 1u << 8,
  kStencilNever = 1u << 9,
  kSamplers = 1u << 10,
  kBoundObjects = 1u << 11,
  kUnpackBuffer = 1u << 12,
  kSamplesQuery = 1u << 13,
  kAnySamplesQuery = 1u << 14,
  kConditionalRender = 1u << 15,
  kCarelessCount = 16,
};

fxhost::CarelessHostObjects* objects = nullptr;

void ApplyCareless(uint32_t state) {
  if (state & (kCullFront | kCullBackClockwise)) glEnable(GL_CULL_FACE);
  if (state & kCullFront) glCullFace(GL_FRONT);
  if (state & kCullBackClockwise) glFrontFace(GL_CW);
  if (state & kPolygonLine) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  if (state & kRasterizerDiscard) glEnable(GL_RASTERIZER_DISCARD);
  if (state & kLogicOp) {
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
  }
  if (state & (kBlendBoth | kBlendSecondOnly)) {
    glEnablei(GL_BLEND, 1);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
  }
  if (state & kBlendBoth) glEnablei(GL_BLEND, 0);
  if (state & kSecondMaskOff) glColorMaski(1, GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
  if (state & kDepthNever) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glDepthMask(GL_FALSE);
  }
  if (state & kStencilNever) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NEVER, 1, 0xFF);
  }
  if (state & kSamplers)
    for (GLuint unit = state >> 24 & 3; unit < 16; unit += 1 + (state >> 26 & 3))
      glBindSampler(unit, objects->sampler);
  if (state & kBoundObjects) {
    glUseProgram(objects->program);
    glBindVertexArray(objects->vertexArray.Get());
    for (GLuint unit = 0; unit < 16; unit += 5) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, objects->texture);
    }
    glActiveTexture(GL_TEXTURE0 + 7);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  if (state & kUnpackBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, objects->frameUnpack);
  // GL runs one query of a kind at a time: samples passed wins.
  if (state & kSamplesQuery)
    glBeginQuery(GL_SAMPLES_PASSED, objects->samplesQuery);
  else if (state & kAnySamplesQuery)
    glBeginQuery(GL_ANY_SAMPLES_PASSED, objects->anySamplesQuery);
  if (state & kConditionalRender) glBeginConditionalRender(objects->passedQuery, GL_QUERY_WAIT);
}

// Ends what the careless host ran around a call.
void EndCareless(uint32_t state) {
  if (state & kConditionalRender) glEndConditionalRender();
  if (state & kSamplesQuery)
    glEndQuery(GL_SAMPLES_PASSED);
  else if (state & kAnySamplesQuery)
    glEndQuery(GL_ANY_SAMPLES_PASSED);
}

// Parameters the careless host sets on its input texture.
void ApplyInputParameters(GLuint texture, uint8_t form) {
  glBindTexture(GL_TEXTURE_2D, texture);
  static const GLint kMin[] = {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                               GL_LINEAR};
  static const GLint kWrap[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER,
                                GL_CLAMP_TO_EDGE};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMin[form & 3]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, form & 4 ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kWrap[form >> 3 & 3]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kWrap[form >> 5 & 3]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, form & 128 ? 1000 : 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// One host: its instance, framebuffer and input texture.
struct Host {
  Host(const char* hostName, bool isCareless) : name(hostName), careless(isCareless) {}
  const char* name;
  bool careless;
  FFInstanceID id = nullptr;
  Size viewport{0, 0};
  fxhost::HostFramebuffer framebuffer;
  fxhost::InputTexture input;
};

class Show {
 public:
  Show() {
    const FFUInt32 count = ffgl::PlugMain(FF_GET_NUM_PARAMETERS, FFMixedFromUInt(0), nullptr).UIntValue;
    for (FFUInt32 i = 0; count != FF_FAIL && i < count; ++i) {
      GetRangeStruct range{i, 0.0f, 1.0f};
      ffgl::PlugMain(FF_GET_RANGE, FFMixedFromPointer(&range), nullptr);
      ranges.push_back(range);
    }
  }
  ~Show() {
    for (Host* host : {&a, &b}) {
      if (host->id) Call(*host, FF_DEINSTANTIATE_GL, FFMixedFromUInt(0));
      host->framebuffer.Release();
      host->input.Release();
    }
  }

  void Run(Reader& in) {
    Instantiate(kViewports[in.U8() % 8]);
    int frames = 0;
    for (int op = 0; op < kMaxOps && frames < kMaxFrames && !in.Empty(); ++op) {
      switch (in.U8() % 12) {
        case 0: Instantiate(kViewports[in.U8() % 8]); break;
        case 1: Resize(kViewports[in.U8() % 8]); break;
        case 2: case 3: SetParameter(in); break;
        case 4: careless = in.U32(); break;
        case 5: Queries(in); break;
        case 6: inputForm = in.U8(); inputTexture = in.U8(); break;
        default:
          ++frames;
          Frame(in);
          break;
      }
    }
  }

 private:
  // The same call to A and then B; both must answer alike.
  FFMixed Both(FFUInt32 code, FFMixed value) {
    const FFMixed ra = Call(a, code, value);
    const FFMixed rb = Call(b, code, value);
    if (ra.UIntValue != rb.UIntValue && code != FF_GET_PARAMETER_DISPLAY)
      Fail("code " + std::to_string(code) + ": A answered " + std::to_string(ra.UIntValue) +
           ", B " + std::to_string(rb.UIntValue));
    return ra;
  }

  void Bind(Host& host) {
    const unsigned w = std::max(host.viewport.width, 1u), h = std::max(host.viewport.height, 1u);
    if (!host.framebuffer.IsValid() || host.framebuffer.Width() != w ||
        host.framebuffer.Height() != h) {
      std::string error;
      if (!host.framebuffer.Create(w, h, &error)) Fail("host framebuffer: " + error);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer.Name());
    glViewport(0, 0, static_cast<GLsizei>(host.viewport.width),
               static_cast<GLsizei>(host.viewport.height));
  }

  FFMixed Call(Host& host, FFUInt32 code, FFMixed value, FFInstanceID id = nullptr) {
    fxhost::ApplyGLState(fxhost::GLStateSnapshot{});
    Bind(host);
    fxhost::WatchGLErrors();
    for (const std::string& e : fxhost::TakeGLErrors()) Fail(std::string("before the call: ") + e);
    const uint32_t state = host.careless ? careless : 0u;
    ApplyCareless(state);
    for (const std::string& e : fxhost::TakeGLErrors()) Fail(std::string("careless state: ") + e);
    const fxhost::GLStateSnapshot before = fxhost::CaptureGLState();
    const FFMixed result =
        ffgl::PlugMain(code, value, code == FF_INSTANTIATE_GL ? nullptr : (id ? id : host.id));
    for (const std::string& e : fxhost::TakeGLErrors())
      Fail(std::string(host.name) + ", code " + std::to_string(code) + ": GL error: " + e);
    const fxhost::GLStateSnapshot now = fxhost::CaptureGLState(), defaults;
    fxhost::GLStateSnapshot expected = before;
    if (now.program == defaults.program) expected.program = defaults.program;
    if (now.activeTexture == defaults.activeTexture) expected.activeTexture = defaults.activeTexture;
    for (int unit = 0; unit < fxhost::kCheckedTextureUnits; ++unit)
      if (now.texture2D[unit] == 0) expected.texture2D[unit] = 0;
    for (const std::string& d : fxhost::CompareGLState(expected, now))
      Fail(std::string(host.name) + ", code " + std::to_string(code) + ": state: " + d);
    EndCareless(state);
    for (const std::string& e : fxhost::TakeGLErrors())
      Fail(std::string(host.name) + ", code " + std::to_string(code) +
           ": the host's query or conditional rendering was ended: " + e);
    fxhost::ApplyGLState(fxhost::GLStateSnapshot{});
    return result;
  }

  void Instantiate(Size size) {
    Trace("instantiate %ux%u", size.width, size.height);
    for (Host* host : {&a, &b}) {
      if (host->id) Call(*host, FF_DEINSTANTIATE_GL, FFMixedFromUInt(0));
      host->id = nullptr;
      host->viewport = size;
      const FFGLViewportStruct v{0, 0, size.width, size.height};
      const FFMixed r = Call(*host, FF_INSTANTIATE_GL, FFMixedFromPointer(&v));
      if (!r.PointerValue || reinterpret_cast<uintptr_t>(r.PointerValue) == FF_FAIL)
        Fail(std::string(host->name) + ": instantiate failed");
      host->id = r.PointerValue;
    }
  }

  void Resize(Size size) {
    Trace("resize %ux%u", size.width, size.height);
    const FFGLViewportStruct v{0, 0, size.width, size.height};
    a.viewport = b.viewport = size;
    if (Both(FF_RESIZE, FFMixedFromPointer(&v)).UIntValue != FF_SUCCESS) Fail("resize failed");
  }

  void SetParameter(Reader& in) {
    if (ranges.empty()) return;
    const GetRangeStruct& range = ranges[in.U8() % ranges.size()];
    const uint8_t pick = in.U8();
    // Mostly inside the range, where the picture changes; now and then any
    // value at all.
    const float value = pick < 240 ? range.min + (range.max - range.min) * (pick / 239.0f) : in.F32();
    Trace("parameter %u = %u/239", range.parameterNumber, pick);
    const SetParameterStruct set{range.parameterNumber, FFMixedFromFloat(value)};
    Both(FF_SET_PARAMETER, FFMixedFromPointer(&set));
  }

  // What a host asks an instance between frames; none of it may change a
  // picture.
  void Queries(Reader& in) {
    const FFUInt32 index = in.U8() % 32u;
    Both(FF_GET_PARAMETER, FFMixedFromUInt(index));
    Both(FF_GET_PARAMETER_DISPLAY, FFMixedFromUInt(index));
    Both(FF_GET_INPUT_STATUS, FFMixedFromUInt(in.U8() % 3u));
    char text[32] = {0};
    GetStringStruct s{index, text, sizeof text - 1};
    Both(FF_GET_PARAM_DISPLAY_NAME, FFMixedFromPointer(&s));
    GetParamEventsStruct events{0, nullptr};
    Both(FF_GET_PARAM_EVENTS, FFMixedFromPointer(&events));
  }

  void Frame(Reader& in) {
    const uint8_t step = in.U8();
    time += step < 200 ? 1.0 / 30.0 : (step < 230 ? 0.5 : -0.25);
    const double t = 1.5 + std::fmod(std::fabs(time), 6.0);
    Trace("frame at %u ms, careless 0x%x", static_cast<unsigned>(t * 1000.0), careless);
    // The input: the viewport's size, half of it, or a fixed 160 x 90, in a
    // texture of that size or one with a margin.
    const Size v = a.viewport;
    Size visible = v;
    if (inputForm % 3 == 1) visible = {std::max(1u, v.width / 2), std::max(1u, v.height / 2)};
    if (inputForm % 3 == 2) visible = {160, 90};
    const unsigned pad = (inputForm >> 2) % 4 * 5;
    const fxhost::Image picture = fxhost::FlippedRows(fxhost::RenderTestPerformer(
        t, static_cast<int>(visible.width), static_cast<int>(visible.height)));
    for (Host* host : {&a, &b}) {
      std::string error;
      if (!host->input.Upload(picture.pixels.data(), visible.width, visible.height,
                              visible.width + pad, visible.height + pad, &error))
        Fail("input: " + error);
    }
    ApplyInputParameters(b.input.Name(), inputTexture);

    for (Host* host : {&a, &b}) {
      Call(*host, FF_SET_TIME, FFMixedFromPointer(&time));
      const SetBeatinfoStruct beat{120.0f, static_cast<float>(std::fmod(t * 0.5, 1.0))};
      Call(*host, FF_SET_BEATINFO, FFMixedFromPointer(&beat));
    }
    FFUInt32 results[2];
    int i = 0;
    for (Host* host : {&a, &b}) {
      FFGLTextureStruct texture = host->input.Description();
      FFGLTextureStruct* textures[1] = {&texture};
      Bind(*host);
      ProcessOpenGLStruct frame{1, textures, host->framebuffer.Name()};
      results[i++] = Call(*host, FF_PROCESS_OPENGL, FFMixedFromPointer(&frame)).UIntValue;
    }
    if (results[0] != FF_SUCCESS) Fail("A's frame failed");
    if (results[1] != FF_SUCCESS) Fail("B's frame failed");
    Compare();
  }

  void Compare() {
    const int w = static_cast<int>(a.viewport.width), h = static_cast<int>(a.viewport.height);
    const std::vector<uint8_t> pa = a.framebuffer.ReadPixels(0, 0, w, h);
    const std::vector<uint8_t> pb = b.framebuffer.ReadPixels(0, 0, w, h);
    if (pa.size() != pb.size() || pa.empty()) Fail("readback failed");
    size_t differing = 0, first = pa.size();
    for (size_t k = 0; k < pa.size(); ++k)
      if (pa[k] != pb[k]) {
        ++differing;
        first = std::min(first, k);
      }
    if (differing != 0)
      Fail("B's picture differs from A's in " + std::to_string(differing) + " values (first at " +
           "pixel " + std::to_string(first / 4) + ": " + std::to_string(pa[first]) + " against " +
           std::to_string(pb[first]) + "), careless state 0x" + Hex(careless) +
           ", input texture form " + std::to_string(inputTexture));
  }

  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
  }

  Host a{"A", false};
  Host b{"B", true};
  std::vector<GetRangeStruct> ranges;
  uint32_t careless = 0;
  uint8_t inputForm = 0;
  uint8_t inputTexture = 0;
  double time = 0.0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tracing = std::getenv("FUZZ_TRACE") != nullptr;
  context = fuzz::StartPluginWithGL(Fail);
  objects = new fxhost::CarelessHostObjects(size_t{256} * 256 * 4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  Show show;
  show.Run(in);
  return 0;
}
