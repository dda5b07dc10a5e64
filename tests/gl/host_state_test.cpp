// Whatever GL state a host leaves set when it calls, the plugin computes the
// same picture and the same analysis fields, and hands every piece of state
// back. One instance per case runs a fast swing from its first call on under
// the case's state (set again before every call, as a host that never resets
// it would) and is compared with an instance run under the default state the
// protocol hands over.
//
// What is expected where the state is the host's own business:
//  - scissor and colour mask say which pixels and channels of its own
//    framebuffer the host lets be written: the output is the default run's
//    inside the scissor box and in the written channels, and what the host
//    had there elsewhere. The plugin's own targets ignore both.
//  - program, texture bindings and the active unit: the protocol has the
//    host hand them over unbound and expect them back so; the plugin binds
//    its own and leaves the defaults (reading sixteen units and the program
//    back every frame would cost a query each). Everything else comes back
//    as found.
//  - the host's framebuffer here has no depth or stencil buffer, like the
//    framebuffers hosts hand to effects, so depth and stencil state can
//    change nothing in it.
//  - draw buffers past the first: the plugin writes two attachments in one
//    draw (the physics step), so their colour mask and blending must not
//    reach it; they come back as found, like the sampler objects on the
//    units.
//  - the parameters of the host's input texture (its filters and wrapping)
//    are the host's too: the plugin reads the input through a sampler of
//    its own, so the picture is the default run's whatever they are.
//  - face culling, polygon mode, rasterizer discard and the logic op are off
//    and filled for the whole frame, the output included.
//  - an occlusion query or conditional rendering the host has running around
//    the call keeps running, as the host's, and raises no error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "ffgl/FFGLScopedBindings.h"
#include "tests/gl/EffectFixture.h"
#include "tests/gl/GlslHarness.h"
#include "tools/hostlib/CarelessHost.h"
#include "tools/hostlib/GLDebug.h"
#include "tools/hostlib/GLObject.h"
#include "tools/hostlib/GLState.h"
#include "tools/hostlib/Image.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

constexpr int kW = 320, kH = 180;
constexpr int kFrames = 16;
// What the host's framebuffer holds where the plugin may not write.
constexpr float kHostFill[4] = {0.2f, 0.4f, 0.6f, 0.8f};
const uint8_t kHostFillBytes[4] = {51, 102, 153, 204};
// The scissor box of the case that sets one: the lower left ninth.
constexpr int kBoxW = kW / 3, kBoxH = kH / 3;

// A linked program that draws nothing of interest.
GLuint LinkedProgram() {
  return fxhost::LinkedProgram("#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n");
}

// What the host keeps bound: a frame of garbage in an unpack buffer is
// enough for some of the plugin's targets.
struct HostObjects : fxhost::CarelessHostObjects {
  HostObjects() : CarelessHostObjects(static_cast<size_t>(kW) * kH * 4) {}
};

struct HostState {
  const char* name;
  void (*apply)(const HostObjects& objects);
  bool scissorBox = false;       // output kept to the box
  bool alphaMaskedOff = false;   // output alpha is the host's
  bool bindsObjects = false;     // program and textures come back unbound
  // Parameters the host sets on its input texture (bound on the active unit)
  // after each upload.
  void (*input)() = nullptr;
  // What the host ends after each call (the queries it ran around it);
  // `drew` after a frame.
  void (*takeBack)(const HostObjects& objects, bool drew) = nullptr;
  // The input's edge stabiliser off, in this run and the default one: the
  // stabiliser reads the input at its texel centres, where nearest and
  // linear filtering agree; without it the mask field reads between them.
  bool unstabilised = false;
};

// The host's query result after a call it ran the query around: a frame
// drew its output, so samples passed; the other calls draw nothing.
void EndSamplesQuery(GLenum target, const HostObjects& objects, bool drew) {
  glEndQuery(target);
  GLuint result = 0;
  glGetQueryObjectuiv(target == GL_SAMPLES_PASSED ? objects.samplesQuery : objects.anySamplesQuery,
                      GL_QUERY_RESULT, &result);
  if (!drew)
    EXPECT_EQ(result, 0u) << "the host's query";
  else if (target == GL_ANY_SAMPLES_PASSED)
    EXPECT_EQ(result, 1u) << "the host's any-samples query";
  else
    EXPECT_GE(result, static_cast<GLuint>(kW * kH)) << "the host's samples query";
}

void PrintTo(const HostState& c, std::ostream* os) { *os << c.name; }

const HostState kStates[] = {
    {"Default", [](const HostObjects&) {}},
    // Reverse-Z engines leave the depth function at greater.
    {"DepthGreater", [](const HostObjects&) { glDepthFunc(GL_GREATER); }},
    {"DepthTestGreater",
     [](const HostObjects&) {
       glEnable(GL_DEPTH_TEST);
       glDepthFunc(GL_GREATER);
     }},
    {"DepthTestNever",
     [](const HostObjects&) {
       glEnable(GL_DEPTH_TEST);
       glDepthFunc(GL_NEVER);
     }},
    {"DepthMaskOff", [](const HostObjects&) { glDepthMask(GL_FALSE); }},
    {"StencilNever",
     [](const HostObjects&) {
       glEnable(GL_STENCIL_TEST);
       glStencilFunc(GL_NEVER, 1, 0xFF);
     }},
    {"BlendOver",
     [](const HostObjects&) {
       glEnable(GL_BLEND);
       glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
       glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
     }},
    {"ScissorCorner",
     [](const HostObjects&) {
       glEnable(GL_SCISSOR_TEST);
       glScissor(0, 0, kBoxW, kBoxH);
     },
     /*scissorBox=*/true},
    {"AlphaMaskedOff", [](const HostObjects&) { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); },
     false, /*alphaMaskedOff=*/true},
    {"BoundObjects",
     [](const HostObjects& objects) {
       glUseProgram(objects.program);
       glBindVertexArray(objects.vertexArray.Get());
       for (GLenum unit = 0; unit < 16; unit += 3) {
         glActiveTexture(GL_TEXTURE0 + unit);
         glBindTexture(GL_TEXTURE_2D, objects.texture);
       }
       glActiveTexture(GL_TEXTURE0 + 6);
       glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
     },
     false, false, /*bindsObjects=*/true},
    // The physics step writes its second attachment through draw buffer 1.
    {"SecondBufferMaskedOff",
     [](const HostObjects&) { glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); }},
    {"SecondBufferBlends",
     [](const HostObjects&) {
       glEnablei(GL_BLEND, 1);
       glBlendFunci(1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
     }},
    {"SamplersOnEveryUnit",
     [](const HostObjects& objects) {
       for (GLuint unit = 0; unit < 16; ++unit) glBindSampler(unit, objects.sampler);
     }},
    {"SmallUnpackBuffer",
     [](const HostObjects& objects) { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, objects.smallUnpack); }},
    {"FrameSizedUnpackBuffer",
     [](const HostObjects& objects) { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, objects.frameUnpack); }},
    {"FirstBufferOnlyBlends",
     [](const HostObjects&) {
       glEnable(GL_BLEND);
       glDisablei(GL_BLEND, 1);
     }},
    {"HostSamplerOnUnit3",
     [](const HostObjects& objects) { glBindSampler(3, objects.sampler); }},
    // Outside the protocol, but a quad culled, outlined, discarded or
    // inverted would leave the targets without this frame's values.
    {"CullFront",
     [](const HostObjects&) {
       glEnable(GL_CULL_FACE);
       glCullFace(GL_FRONT);
     }},
    {"CullBackClockwise",
     [](const HostObjects&) {
       glEnable(GL_CULL_FACE);
       glFrontFace(GL_CW);
     }},
    {"PolygonLine", [](const HostObjects&) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
    {"RasterizerDiscard", [](const HostObjects&) { glEnable(GL_RASTERIZER_DISCARD); }},
    {"LogicOpInverted",
     [](const HostObjects&) {
       glEnable(GL_COLOR_LOGIC_OP);
       glLogicOp(GL_COPY_INVERTED);
     }},
    // GL's default minification filter and levels want mipmaps the input
    // does not have.
    {"InputMipmappedIncomplete", [](const HostObjects&) {}, false, false, false,
     [] {
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
     }},
    {"InputNearest", [](const HostObjects&) {}, false, false, false,
     [] {
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
     },
     nullptr, /*unstabilised=*/true},
    {"InputRepeat", [](const HostObjects&) {}, false, false, false,
     [] {
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
     }},
    {"SamplesQueryRunning",
     [](const HostObjects& objects) { glBeginQuery(GL_SAMPLES_PASSED, objects.samplesQuery); }, false,
     false, false, nullptr,
     [](const HostObjects& objects, bool drew) {
       EndSamplesQuery(GL_SAMPLES_PASSED, objects, drew);
     }},
    {"AnySamplesQueryRunning",
     [](const HostObjects& objects) {
       glBeginQuery(GL_ANY_SAMPLES_PASSED, objects.anySamplesQuery);
     },
     false, false, false, nullptr,
     [](const HostObjects& objects, bool drew) {
       EndSamplesQuery(GL_ANY_SAMPLES_PASSED, objects, drew);
     }},
    {"ConditionalRenderRunning",
     [](const HostObjects& objects) {
       glBeginConditionalRender(objects.passedQuery, GL_QUERY_WAIT);
     },
     false, false, false, nullptr, [](const HostObjects&, bool) { glEndConditionalRender(); }},
};

// What one instance computed at the end of the swing.
struct Result {
  std::vector<uint8_t> output;
  std::vector<gltest::TexelGrid> fields;
};

class HostStateTest : public glsltest::GlTest, public ::testing::WithParamInterface<HostState> {
 protected:
  void SetUp() override {
    setenv("FX_DEMO_CLOCK", "1", 0);
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(host.Create(kW, kH));
    objects = std::make_unique<HostObjects>();
  }
  void TearDown() override {
    objects.reset();
    input.Release();
    host.Release();
    GlTest::TearDown();
  }

  // The host's framebuffer at its viewport, the default state, then the
  // case's state on top.
  fxhost::GLStateSnapshot HandOver(const HostState& state, bool fill) {
    fxhost::ApplyGLState(fxhost::GLStateSnapshot{});
    if (fill) host.Clear(kHostFill[0], kHostFill[1], kHostFill[2], kHostFill[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, host.Name());
    glViewport(0, 0, kW, kH);
    state.apply(*objects);
    return fxhost::CaptureGLState();
  }

  // A call must hand back the state it was given, but for the program, the
  // texture on each unit and the active unit, which may also come back at
  // the protocol's defaults (a call that binds none leaves them as found).
  // The host then ends what it ran around the call, without an error.
  void CheckHandedBack(const fxhost::GLStateSnapshot& given, const char* call,
                       const HostState& state) {
    for (const std::string& e : fxhost::TakeGLErrors()) ADD_FAILURE() << call << ": GL error " << e;
    const fxhost::GLStateSnapshot now = fxhost::CaptureGLState(), defaults;
    fxhost::GLStateSnapshot expected = given;
    if (now.program == defaults.program) expected.program = defaults.program;
    if (now.activeTexture == defaults.activeTexture)
      expected.activeTexture = defaults.activeTexture;
    for (int unit = 0; unit < fxhost::kCheckedTextureUnits; ++unit)
      if (now.texture2D[unit] == defaults.texture2D[unit]) expected.texture2D[unit] = 0;
    for (const std::string& d : fxhost::CompareGLState(expected, now))
      ADD_FAILURE() << call << ": state not handed back: " << d;
    if (state.takeBack) {
      state.takeBack(*objects, std::string(call) == "frame");
      for (const std::string& e : fxhost::TakeGLErrors())
        ADD_FAILURE() << call << ": GL error when the host ends its query: " << e;
    }
  }

  Result Run(const HostState& state, bool unstabilised) {
    fxhost::WatchGLErrors();
    Glorp effect;
    effect.FindParam("Inertia")->SetValue(2.0f);
    if (unstabilised) effect.FindParam("Edge_Smooth")->SetValue(0.0f);
    fxhost::GLStateSnapshot given = HandOver(state, false);
    const FFGLViewportStruct viewport{0, 0, kW, kH};
    EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    CheckHandedBack(given, "instantiate", state);
    Result result;
    for (int f = 0; f < kFrames; ++f) {
      // From rest into the swing on the host's clock, 30 frames a second.
      const double t = 1.6 + f / 30.0;
      fxhost::ApplyGLState(fxhost::GLStateSnapshot{});
      fxhost::Image im = fxhost::RenderTestPerformer(t, kW, kH);
      fxhost::FlipRows(im);
      EXPECT_TRUE(input.Upload(im.pixels.data(), kW, kH));
      if (state.input) {
        glBindTexture(GL_TEXTURE_2D, input.Name());
        state.input();
        glBindTexture(GL_TEXTURE_2D, 0);
      }
      effect.SetTime(t);
      given = HandOver(state, true);
      FFGLTextureStruct desc = input.Description();
      FFGLTextureStruct* inputs[1] = {&desc};
      ProcessOpenGLStruct frame{1, inputs, host.Name()};
      EXPECT_EQ(effect.ProcessOpenGL(&frame), FF_SUCCESS);
      CheckHandedBack(given, "frame", state);
    }
    fxhost::ApplyGLState(fxhost::GLStateSnapshot{});
    result.output = host.ReadPixels();
    const fx::FieldGroup& f = fx::Inspect(effect).Fields();
    for (const fx::RenderTarget* t :
         {&f.mask.target[0], &f.mask.target[1], &f.physics.field[0], &f.physics.field[1],
          &f.physics.spring[0], &f.physics.spring[1], &fx::Inspect(effect).Steps().stabiliser.Stabilised().target[0],
          &fx::Inspect(effect).Steps().stabiliser.Stabilised().target[1], &fx::Inspect(effect).Steps().pre.Target()})
      result.fields.push_back(gltest::ReadTarget(*t));
    HandOver(state, false);
    effect.DeInitGL();
    CheckHandedBack(given, "deinstantiate", state);
    fxhost::ApplyGLState(fxhost::GLStateSnapshot{});
    return result;
  }

  fxhost::HostFramebuffer host;
  fxhost::InputTexture input;
  std::unique_ptr<HostObjects> objects;
};

TEST_P(HostStateTest, ComputesWhatTheDefaultStateGivesAndHandsTheStateBack) {
  const HostState& state = GetParam();
  const Result expected = Run(kStates[0], state.unstabilised);
  const Result got = Run(state, state.unstabilised);
  // The physics field moved: the comparison covers the step.
  float largest = 0.0f;
  for (const gltest::Texel& t : expected.fields[2].texels)
    largest = std::max({largest, std::abs(t[0]), std::abs(t[1])});
  EXPECT_GT(largest, 0.01f);

  ASSERT_EQ(got.fields.size(), expected.fields.size());
  for (size_t i = 0; i < got.fields.size(); ++i) {
    ASSERT_EQ(got.fields[i].texels.size(), expected.fields[i].texels.size()) << "field " << i;
    size_t differing = 0;
    for (size_t k = 0; k < got.fields[i].texels.size(); ++k)
      differing += got.fields[i].texels[k] != expected.fields[i].texels[k];
    EXPECT_EQ(differing, 0u) << "field " << i;
  }

  ASSERT_EQ(got.output.size(), expected.output.size());
  size_t differing = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool inBox = !state.scissorBox || (x < kBoxW && y < kBoxH);
      for (int c = 0; c < 4; ++c) {
        const size_t i = (static_cast<size_t>(y) * kW + x) * 4 + c;
        const bool hostsOwn = !inBox || (state.alphaMaskedOff && c == 3);
        differing += got.output[i] != (hostsOwn ? kHostFillBytes[c] : expected.output[i]);
      }
    }
  }
  EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    States, HostStateTest, ::testing::ValuesIn(std::begin(kStates) + 1, std::end(kStates)),
    [](const ::testing::TestParamInfo<HostState>& param) { return std::string(param.param.name); });

// A scoped program binding puts back the program it found, in a frame (where
// the frame's shadow knows it) and outside one (where GL is asked): the kit
// binds the effect's program around the whole frame, and a pass that left
// program 0 behind would undo that bind for everything after it.
GLint CurrentProgram() {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  return program;
}

class ScopedBindingsTest : public glsltest::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    outer = LinkedProgram();
    inner = LinkedProgram();
  }
  void TearDown() override {
    glUseProgram(0);
    glDeleteProgram(outer);
    glDeleteProgram(inner);
    GlTest::TearDown();
  }
  GLuint outer = 0, inner = 0;
};

TEST_F(ScopedBindingsTest, AProgramScopePutsBackTheProgramItFound) {
  // Outside a frame: whatever the caller had bound.
  glUseProgram(outer);
  {
    ffglex::ScopedShaderBinding bind(inner);
    EXPECT_EQ(CurrentProgram(), static_cast<GLint>(inner));
  }
  EXPECT_EQ(CurrentProgram(), static_cast<GLint>(outer));
  glUseProgram(0);

  // In a frame: nested scopes, the outermost handing back the protocol's 0.
  {
    ffglex::FrameBindings frame;
    {
      ffglex::ScopedShaderBinding kit(outer);
      {
        ffglex::ScopedShaderBinding pass(inner);
        EXPECT_EQ(CurrentProgram(), static_cast<GLint>(inner));
      }
      EXPECT_EQ(CurrentProgram(), static_cast<GLint>(outer));
    }
    EXPECT_EQ(CurrentProgram(), 0);
  }
}

}  // namespace
