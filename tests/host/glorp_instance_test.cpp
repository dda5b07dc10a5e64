// Qiv Glorp driven as a host drives it, on a headless llvmpipe context: the
// instance life cycle, frames, parameters, and refused calls. Every call goes
// through HostInstance, which checks that it raised no GL error and handed
// the GL state back as it found it.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tests/host/GlorpGroups.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/InputTexture.h"

namespace fxhost {
// Names the found state in test output instead of dumping its bytes.
void PrintTo(const HostGLSetup& setup, std::ostream* out) { *out << setup.Describe(); }
}  // namespace fxhost

namespace {

using fxhost::HostGLSetup;
using fxhost::HostInstance;
using fxhost::InputTexture;
using fxhost::PluginLibrary;

::testing::AssertionResult NoProblems(const HostInstance& host) {
  if (host.Problems().empty()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (const std::string& line : host.Problems()) failure << "\n  " << line;
  return failure;
}

// A premultiplied stand-in for a keyed performer: an opaque-centred disc
// whose edge fades out, on transparent black, coloured by position.
std::vector<uint8_t> PerformerPixels(unsigned width, unsigned height) {
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      const float dx = (x + 0.5f) / width - 0.5f, dy = (y + 0.5f) / height - 0.5f;
      const float alpha = std::fmin(1.0f, std::fmax(0.0f, (0.4f - std::sqrt(dx * dx + dy * dy)) * 10.0f));
      uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
      p[0] = static_cast<uint8_t>(std::lround(alpha * 255.0f * x / width));
      p[1] = static_cast<uint8_t>(std::lround(alpha * 255.0f * y / height));
      p[2] = static_cast<uint8_t>(std::lround(alpha * 128.0f));
      p[3] = static_cast<uint8_t>(std::lround(alpha * 255.0f));
    }
  return pixels;
}

class GlorpInstanceTest : public hosttest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    LoadPlugin(plugin, QIV_PLUGIN_PATH);
    if (HasFatalFailure()) return;
    // The input is smaller than its texture and differs from the viewport.
    const std::vector<uint8_t> pixels = PerformerPixels(96, 54);
    std::string error;
    ASSERT_TRUE(input.Upload(pixels.data(), 96, 54, 128, 64, &error)) << error;
  }
  void TearDown() override {
    input.Release();
    plugin.Call(FF_DEINITIALISE, 0u);
  }

  PluginLibrary plugin;
  InputTexture input;
};

class GlorpFramesTest : public GlorpInstanceTest,
                        public ::testing::WithParamInterface<HostGLSetup> {};

TEST_P(GlorpFramesTest, FramesRaiseNoGLErrorAndHandBackTheState) {
  RecordProperty("GL_RENDERER", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  HostInstance host(plugin, GetParam());
  std::string error;
  ASSERT_TRUE(host.Instantiate(80, 45, &error)) << error << NoProblems(host).message();
  for (int frame = 0; frame < 10; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // Halfway the host's layer changes size, as when a preview goes full size.
    if (frame == 5) {
      ASSERT_TRUE(host.Resize(64, 36));
    }
    EXPECT_TRUE(host.SetTime(frame / 30.0));
    EXPECT_TRUE(host.SetBeat(120.0f, static_cast<float>(frame % 8) / 8.0f));
    EXPECT_TRUE(host.ProcessFrame(&input));
  }
  EXPECT_TRUE(host.Deinstantiate());
  EXPECT_TRUE(NoProblems(host));
}

INSTANTIATE_TEST_SUITE_P(FoundState, GlorpFramesTest,
                         ::testing::Values(HostGLSetup::Plain(), HostGLSetup::Busy()),
                         [](const ::testing::TestParamInfo<HostGLSetup>& setup) {
                           return setup.index == 0 ? std::string("Plain") : std::string("Busy");
                         });

// Outputs of every shape draw: vertical LED strips (as narrow as 1 pixel and
// up to 1 x 1,024 in aspect), a viewport as tall as the largest texture, and
// wide strips. Each frame succeeds without a GL error, the performer shows
// (some alpha, with the input stretched over the output), and the state comes
// back as found.
TEST_F(GlorpInstanceTest, OutputsOfEveryShapeDraw) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  ASSERT_GE(maxSize, 16384);
  struct Shape {
    unsigned width, height;
  };
  const Shape shapes[] = {{1, 100},  {4, 256},   {8, 1024},  {16, 1024},
                          {31, 1080}, {56, 1920}, {16, 4096}, {32, 1080},
                          {60, 1920}, {16, static_cast<unsigned>(maxSize)},
                          {4096, 16}, {16384, 16}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
    // Plain: a busy host's framebuffer has a margin, which would not fit.
    HostInstance host(plugin, HostGLSetup::Plain());
    std::string error;
    ASSERT_TRUE(host.Instantiate(shape.width, shape.height, &error)) << error;
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_TRUE(host.SetTime(frame / 30.0));
      EXPECT_TRUE(host.ProcessFrame(&input));
    }
    const std::vector<uint8_t> output = host.ReadOutput(&error);
    ASSERT_FALSE(output.empty()) << error;
    size_t covered = 0;
    for (size_t i = 3; i < output.size(); i += 4) covered += output[i] > 0;
    EXPECT_GT(covered, 0u) << "nothing drawn";
    EXPECT_TRUE(host.Deinstantiate());
    EXPECT_TRUE(NoProblems(host));
  }
}

// Inputs a frame cannot read: a texture the host deleted, a name that never
// was a texture, a rectangle texture, and sizes beyond what GL's signed sizes
// hold. Each frame fails without a GL error or a state change, and the next
// frame with a usable input draws.
TEST_F(GlorpInstanceTest, InputsThatAreNoReadable2DImageFailTheFrameCleanly) {
  HostInstance host(plugin, HostGLSetup::Plain());
  std::string error;
  ASSERT_TRUE(host.Instantiate(64, 36, &error)) << error;
  ASSERT_TRUE(host.ProcessFrame(&input));

  GLuint deleted = 0, neverBound = 0, rectangle = 0;
  glGenTextures(1, &deleted);
  glBindTexture(GL_TEXTURE_2D, deleted);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 96, 54, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &deleted);
  glGenTextures(1, &neverBound);
  glGenTextures(1, &rectangle);
  glBindTexture(GL_TEXTURE_RECTANGLE, rectangle);
  glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 96, 54, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);

  const FFGLTextureStruct usable = input.Description();
  struct Case {
    const char* name;
    FFGLTextureStruct texture;
  };
  const FFUInt32 kHuge = 0x80000000u;  // 2^31
  const Case cases[] = {
      {"deleted texture", {96, 54, 96, 54, deleted}},
      {"name never bound", {96, 54, 96, 54, neverBound}},
      {"rectangle texture", {96, 54, 96, 54, rectangle}},
      {"width 2^31", {kHuge, usable.Height, kHuge, usable.HardwareHeight, usable.Handle}},
      {"hardware height 2^31",
       {usable.Width, usable.Height, usable.HardwareWidth, kHuge, usable.Handle}},
      {"every size 2^32 - 1", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, usable.Handle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FFGLTextureStruct texture = c.texture;
    FFGLTextureStruct* textures[1] = {&texture};
    ProcessOpenGLStruct frame{1, textures, host.Framebuffer().Name()};
    EXPECT_EQ(host.Call(FF_PROCESS_OPENGL, &frame).UIntValue, FF_FAIL);
    EXPECT_TRUE(NoProblems(host));
    host.ClearProblems();
    EXPECT_TRUE(host.ProcessFrame(&input));
  }
  glDeleteTextures(1, &neverBound);
  glDeleteTextures(1, &rectangle);
  EXPECT_TRUE(host.Deinstantiate());
  EXPECT_TRUE(NoProblems(host));
}

// The host's display of a value: the label for an option, two decimals
// otherwise.
std::string ExpectedDisplay(const fxhost::ParamRow& row, float value) {
  if (row.type == FF_TYPE_OPTION) return row.labels.at(static_cast<size_t>(value));
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

// Hosts read at most 16 characters; the kit keeps 15 and the NUL, so a host
// with a 16-byte buffer still gets a terminated text.
void ExpectDisplay(HostInstance& host, const fxhost::ParamRow& row, float value) {
  const std::optional<std::string> shown = host.DisplayText(row.index);
  ASSERT_TRUE(shown.has_value()) << "display text of " << row.name << " is NULL";
  const std::string expected = ExpectedDisplay(row, value);
  EXPECT_LE(shown->size(), 16u);
  EXPECT_GE(shown->size(), std::min<size_t>(expected.size(), 15));
  EXPECT_EQ(expected.compare(0, shown->size(), *shown), 0)
      << row.name << " shows '" << *shown << "', expected '" << expected << "'";
}

TEST_F(GlorpInstanceTest, ParametersRoundTripClampedAndRefuseNaN) {
  HostInstance host(plugin);
  ASSERT_TRUE(host.Instantiate(64, 36));
  const std::vector<fxhost::ParamRow> rows = plugin.ReadParameters();
  ASSERT_EQ(rows.size(), 25u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Step {
    float sent;
    float kept;  // the value read back
    bool accepted;
  };
  for (const fxhost::ParamRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new instance starts at the defaults.
    EXPECT_FLOAT_EQ(host.GetParameter(row.index), row.defaultValue);
    ExpectDisplay(host, row, row.defaultValue);

    std::vector<Step> steps;
    if (row.type == FF_TYPE_OPTION) {
      const float last = static_cast<float>(row.labels.size() - 1);
      for (size_t e = 0; e < row.labels.size(); ++e)
        steps.push_back({static_cast<float>(e), static_cast<float>(e), true});
      steps.push_back({-1.0f, 0.0f, true});
      steps.push_back({last + 1.0f, last, true});
      steps.push_back({nan, last, false});
    } else {
      const float inside = row.min + 0.37f * (row.max - row.min);
      steps.push_back({inside, inside, true});
      steps.push_back({row.min - 1.0f, row.min, true});
      steps.push_back({row.max + 5.0f, row.max, true});
      steps.push_back({nan, row.max, false});
    }
    for (const Step& step : steps) {
      SCOPED_TRACE("sent " + std::to_string(step.sent));
      EXPECT_EQ(host.SetParameter(row.index, step.sent), step.accepted);
      EXPECT_FLOAT_EQ(host.GetParameter(row.index), step.kept);
      ExpectDisplay(host, row, step.kept);
    }
  }
  EXPECT_TRUE(NoProblems(host));
}

TEST_F(GlorpInstanceTest, ParametersSetByNameOrDisplayName) {
  HostInstance host(plugin);
  ASSERT_TRUE(host.Instantiate(64, 36));
  EXPECT_TRUE(host.SetParameter("Vein_Scale", 5.0f));
  EXPECT_FLOAT_EQ(host.GetParameter(1), 5.0f);
  EXPECT_TRUE(host.SetParameter("Vein Scale", 6.0f));
  EXPECT_FLOAT_EQ(host.GetParameter(1), 6.0f);
  EXPECT_TRUE(host.SetParameter("Mask Source", 1.0f));
  EXPECT_FLOAT_EQ(host.GetParameter(22), 1.0f);
  EXPECT_FALSE(host.SetParameter("Vein", 1.0f));
  EXPECT_FALSE(host.SetParameter("vein_scale", 1.0f));
  EXPECT_TRUE(NoProblems(host));
}

// A live instance answers the same sections as the prototype (code 50 with
// its id); an id that is no longer live gets the failure code.
TEST_F(GlorpInstanceTest, LiveInstanceAnswersEveryParametersGroup) {
  HostInstance host(plugin);
  ASSERT_TRUE(host.Instantiate(64, 36));
  const auto& expected = hosttest::GlorpGroups();
  for (FFUInt32 i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(std::to_string(i) + " " + expected[i].name);
    char group[32];
    std::memset(group, '#', sizeof group);
    GetStringStruct arg{i, group, sizeof group};
    ASSERT_EQ(host.Call(FF_GET_PARAM_GROUP, &arg).UIntValue, FF_SUCCESS);
    EXPECT_STREQ(group, expected[i].group);
  }
  char buffer[16];
  GetStringStruct past{static_cast<FFUInt32>(expected.size()), buffer, sizeof buffer};
  EXPECT_EQ(host.Call(FF_GET_PARAM_GROUP, &past).UIntValue, FF_FAIL);
  const FFInstanceID id = host.Id();
  EXPECT_TRUE(host.Deinstantiate());
  GetStringStruct first{0, buffer, sizeof buffer};
  EXPECT_EQ(plugin.Call(FF_GET_PARAM_GROUP, &first, id).UIntValue, FF_FAIL);
  EXPECT_TRUE(NoProblems(host));
}

TEST_F(GlorpInstanceTest, LiveInstanceRefusesBadCalls) {
  HostInstance host(plugin);
  ASSERT_TRUE(host.Instantiate(64, 36));
  FFGLTextureStruct* missingFirst[1] = {nullptr};
  const SetParameterStruct set25{25, FFMixedFromFloat(0.5f)};
  struct Case {
    const char* what;
    FFUInt32 code;
    FFMixed input;
    bool answersPointer;
  };
  ProcessOpenGLStruct noInput{0, nullptr, host.Framebuffer().Name()};
  ProcessOpenGLStruct nullFirst{1, missingFirst, host.Framebuffer().Name()};
  ProcessOpenGLStruct nullList{1, nullptr, host.Framebuffer().Name()};
  const Case cases[] = {
      {"frame with no input texture", FF_PROCESS_OPENGL, FFMixedFromPointer(&noInput), false},
      {"frame with a null first texture", FF_PROCESS_OPENGL, FFMixedFromPointer(&nullFirst), false},
      {"frame with a null texture list", FF_PROCESS_OPENGL, FFMixedFromPointer(&nullList), false},
      {"frame without its description", FF_PROCESS_OPENGL, FFMixedFromPointer(nullptr), false},
      {"set parameter 25", FF_SET_PARAMETER, FFMixedFromPointer(&set25), false},
      {"set parameter without its struct", FF_SET_PARAMETER, FFMixedFromPointer(nullptr), false},
      {"get parameter 25", FF_GET_PARAMETER, FFMixedFromUInt(25), false},
      {"display text of 25", FF_GET_PARAMETER_DISPLAY, FFMixedFromUInt(25), true},
      {"set time without a time", FF_SET_TIME, FFMixedFromPointer(nullptr), false},
      {"set beat without beat info", FF_SET_BEATINFO, FFMixedFromPointer(nullptr), false},
      {"resize without a viewport", FF_RESIZE, FFMixedFromPointer(nullptr), false},
      {"input status of input 1", FF_GET_INPUT_STATUS, FFMixedFromUInt(1), false},
      {"retired frame copy", 14, FFMixedFromUInt(0), false},
      {"unknown code", 27, FFMixedFromUInt(0), false},
  };
  for (const Case& c : cases) {
    const uint64_t answer = reinterpret_cast<uintptr_t>(host.Call(c.code, c.input).PointerValue);
    EXPECT_EQ(answer, c.answersPointer ? 0u : uint64_t{FF_FAIL}) << c.what;
  }
  // The instance is unharmed by all of it.
  EXPECT_TRUE(host.ProcessFrame(&input));
  EXPECT_TRUE(NoProblems(host));
}

TEST_F(GlorpInstanceTest, SecondDeinstantiateOfTheSameIdFails) {
  HostInstance host(plugin);
  ASSERT_TRUE(host.Instantiate(64, 36));
  const FFInstanceID id = host.Id();
  EXPECT_TRUE(host.Deinstantiate());
  EXPECT_EQ(plugin.Call(FF_DEINSTANTIATE_GL, 0u, id).UIntValue, FF_FAIL);
  // A stale id must not reach the freed instance either.
  double seconds = 1.0;
  EXPECT_EQ(plugin.Call(FF_SET_TIME, &seconds, id).UIntValue, FF_FAIL);
  EXPECT_TRUE(NoProblems(host));
}

TEST_F(GlorpInstanceTest, InstancesShareOneContextAtDifferentSizes) {
  HostInstance preview(plugin), layer(plugin, HostGLSetup::Busy());
  ASSERT_TRUE(preview.Instantiate(32, 18));
  ASSERT_TRUE(layer.Instantiate(96, 54));
  EXPECT_NE(preview.Id(), layer.Id());
  for (int frame = 0; frame < 3; ++frame) {
    for (HostInstance* host : {&preview, &layer}) {
      EXPECT_TRUE(host->SetTime(frame / 60.0));
      EXPECT_TRUE(host->ProcessFrame(&input));
    }
  }
  EXPECT_TRUE(preview.Deinstantiate());
  // The other instance keeps working after its neighbour is gone.
  EXPECT_TRUE(layer.ProcessFrame(&input));
  EXPECT_TRUE(layer.Deinstantiate());
  EXPECT_TRUE(NoProblems(preview));
  EXPECT_TRUE(NoProblems(layer));
}

}  // namespace
