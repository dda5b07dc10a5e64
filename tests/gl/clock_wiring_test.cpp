// The clocks inside a frame: what the pre-pass, state and main programs of one
// frame are given, the host's Motion_Sens reaching the motion passes, and the
// frame interval starting over when the field targets are remade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "tests/gl/EffectFixture.h"
#include "tests/plugins/FacilityEffects.h"

namespace {

using gltest::Texel;

class ClockWiringTest : public gltest::EffectTest {
 protected:
  void SetUp() override {
    // The kit clock follows the host's time (read at the process's first frame).
    setenv("FX_DEMO_CLOCK", "1", 0);
    EffectTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<uint8_t> grey(size_t{kW} * kH * 4, 128);
    ASSERT_TRUE(input.Upload(grey.data(), kW, kH));
  }

  static constexpr unsigned kW = 64, kH = 32;
  fxhost::InputTexture input;
};

// The four clock values of one program.
struct Clocks {
  float time, deltaTime, frame, beatClock;
};

TEST_F(ClockWiringTest, PrePassStateAndMainProgramsOfAFrameSeeTheSameClocks) {
  fxhost::HostFramebuffer fb;
  ASSERT_TRUE(fb.Create(kW, kH));
  testfx::ClockProbe probe;
  probe.FindParam("Render_Scale")->SetValue(3.0f);  // 50 %: the main pass draws 32 x 16
  FFGLViewportStruct viewport{0, 0, kW, kH};
  ASSERT_EQ(probe.InitGL(&viewport), FF_SUCCESS);

  struct Step {
    double hostTime;
    float phase;
    Clocks expected;
  };
  // The kit clock follows the host time, its delta capped at 0.25 s (the first
  // frame's step from 0 is 2 s); a phase that drops by more than half a bar
  // counts a bar. Every value is exact in half floats, the state's format.
  const Step steps[] = {
      {2.0, 0.25f, {2.0f, 0.25f, 1.0f, 0.25f}},
      {2.25, 0.75f, {2.25f, 0.25f, 2.0f, 0.75f}},
      {2.375, 0.125f, {2.375f, 0.125f, 3.0f, 1.125f}},
      {2.5, 0.5f, {2.5f, 0.125f, 4.0f, 1.5f}},
  };
  const GLuint mainProgram = probe.GetShader().GetGLID();
  auto mainFloat = [&](const char* name) {
    const GLint at = glGetUniformLocation(mainProgram, name);
    EXPECT_GE(at, 0) << name;
    GLfloat v[2] = {-1.0f, -1.0f};
    if (at >= 0) glGetUniformfv(mainProgram, at, v);
    return std::vector<float>{v[0], v[1]};
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "host time " << s.hostTime);
    probe.SetBeatInfo(120.0f, s.phase);
    ASSERT_EQ(Frame(probe, &input, fb, s.hostTime), FF_SUCCESS);

    const gltest::TexelGrid pre = gltest::ReadTarget(fx::Inspect(probe).Steps().pre.Target());
    const gltest::TexelGrid state = gltest::ReadTarget(fx::Inspect(probe).Steps().state.Targets().Current());
    ASSERT_EQ(pre.width, 2);
    ASSERT_EQ(state.width, static_cast<int>(kW));
    GLint frame = -1;
    glGetUniformiv(mainProgram, glGetUniformLocation(mainProgram, "frame"), &frame);
    const Texel mainClocks = {mainFloat("time")[0], mainFloat("deltaTime")[0],
                              static_cast<float>(frame), mainFloat("beatClock")[0]};
    const Texel expected = {s.expected.time, s.expected.deltaTime, s.expected.frame,
                            s.expected.beatClock};
    EXPECT_EQ(pre.At(0, 0), expected) << "pre-pass";
    EXPECT_EQ(state.At(0, 0), expected) << "state";
    EXPECT_EQ(mainClocks, expected) << "main";

    // resolution: the working size in the pre-pass and the main pass, the
    // host viewport in the state.
    EXPECT_EQ(pre.At(1, 0), (Texel{32.0f, 16.0f, 0.0f, 0.0f})) << "pre-pass";
    EXPECT_EQ(state.At(kW - 1, 0), (Texel{64.0f, 32.0f, 0.0f, 0.0f})) << "state";
    EXPECT_EQ(mainFloat("resolution"), (std::vector<float>{32.0f, 16.0f})) << "main";
  }
  probe.DeInitGL();
}

TEST_F(ClockWiringTest, FrameIntervalStartsOverWhenTheFieldTargetsAreRemade) {
  struct Case {
    const char* what;
    unsigned width, height;  // of the third frame's viewport
    float interval;          // of the third frame
  };
  // Host steps of 0.05 s. A new aspect ratio changes the field height, so the
  // field targets are made anew and the interval restarts at 1/60; the same
  // aspect at another size keeps the field size and the interval.
  const Case cases[] = {{"same viewport", kW, kH, 0.05f},
                        {"same aspect, twice the size", 2 * kW, 2 * kH, 0.05f},
                        {"square viewport", kW, kW, 1.0f / 60.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testfx::ClockProbe probe;
    FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(probe.InitGL(&viewport), FF_SUCCESS);
    fxhost::HostFramebuffer fb;
    ASSERT_TRUE(fb.Create(kW, kH));
    ASSERT_EQ(Frame(probe, &input, fb, 1.0), FF_SUCCESS);
    ASSERT_EQ(Frame(probe, &input, fb, 1.05), FF_SUCCESS);
    EXPECT_NEAR(fx::Inspect(probe).FrameInterval(), 0.05f, 1e-6f);

    FFGLViewportStruct next{0, 0, c.width, c.height};
    ASSERT_EQ(probe.Resize(&next), FF_SUCCESS);
    fxhost::HostFramebuffer resized;
    ASSERT_TRUE(resized.Create(c.width, c.height));
    ASSERT_EQ(Frame(probe, &input, resized, 1.1), FF_SUCCESS);
    EXPECT_NEAR(fx::Inspect(probe).FrameInterval(), c.interval, 1e-6f);
    ASSERT_EQ(Frame(probe, &input, resized, 1.15), FF_SUCCESS);
    EXPECT_NEAR(fx::Inspect(probe).FrameInterval(), 0.05f, 1e-6f) << "the frame after";
    probe.DeInitGL();
  }
}

// Every live program of the context that has a uniform of this name, with its
// float value.
std::vector<float> UniformInEveryProgram(const char* name) {
  std::vector<float> values;
  for (GLuint p = 1; p <= 1024; ++p) {
    if (!glIsProgram(p)) continue;
    const GLint at = glGetUniformLocation(p, name);
    if (at < 0) continue;
    GLfloat v = -1.0f;
    glGetUniformfv(p, at, &v);
    values.push_back(v);
  }
  return values;
}

TEST_F(ClockWiringTest, MotionSensFromTheHostReachesBothMotionPasses) {
  fxhost::HostFramebuffer fb;
  ASSERT_TRUE(fb.Create(kW, kH));
  struct Case {
    float hostValue;  // the host's normalised 0..1 value
    float sens;       // of the motion pass
    float threshold;  // of the motion-history pass: 0.14 - 0.11 s
  };
  const Case cases[] = {{0.0f, 0.0f, 0.14f}, {0.6f, 0.6f, 0.074f}, {1.0f, 1.0f, 0.03f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Motion_Sens " << c.hostValue);
    Glorp gel;
    FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(gel.InitGL(&viewport), FF_SUCCESS);
    // The motion-history pass runs with the reveal on.
    gel.FindParam("Motion_Mode")->SetValue(1.0f);
    FFUInt32 index = 0;
    while (index < gel.GetNumParams() && gel.GetParam(index) != gel.FindParam("Motion_Sens"))
      ++index;
    ASSERT_LT(index, gel.GetNumParams());
    ASSERT_EQ(gel.SetFloatParameter(index, c.hostValue), FF_SUCCESS);
    ASSERT_EQ(Frame(gel, &input, fb, 1.0), FF_SUCCESS);
    const std::vector<float> sens = UniformInEveryProgram("sens");
    const std::vector<float> thr = UniformInEveryProgram("thr");
    ASSERT_EQ(sens.size(), 1u);
    ASSERT_EQ(thr.size(), 1u);
    EXPECT_NEAR(sens[0], c.sens, 1e-6f);
    EXPECT_NEAR(thr[0], c.threshold, 1e-6f);
    gel.DeInitGL();
  }
}

}  // namespace
