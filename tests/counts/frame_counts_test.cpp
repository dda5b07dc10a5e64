// What one Glorp frame does on the CPU once warmed up, counted inside the
// plugin's own calls (the GL entry points and the allocator are interposed by
// this binary): no heap allocation, no uniform lookup, no GL object made, and
// the host's GL state read at most 33 times, whatever the settings. The
// counter itself is tested in gl_call_counter_test.cpp.
//
// The 33 reads: the draw framebuffer, vertex array and viewport (3); blending
// and the colour mask of draw buffers 0 and 1, and the scissor test (5); face
// culling, polygon mode, rasterizer discard and the logic op (4); the sampler
// object on each of the 16 units (16); and whether the input is a 2D texture
// with an image: the name, its kind, its base level and that level's width
// and height (5).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/GLCallCounter.h"
#include "bench/PluginSession.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/PluginLibrary.h"

namespace {

// A setting by parameter name, as a value or as one of its labels.
struct Setting {
  const char* name;
  float value;
  const char* label;
};

struct CountCase {
  const char* name;
  std::vector<Setting> settings;
};

std::ostream& operator<<(std::ostream& out, const CountCase& c) { return out << c.name; }

const CountCase kCases[] = {
    {"Defaults", {}},
    {"Motion", {{"Motion_Mode", 0.0f, "Motion"}}},
    {"Sparks", {{"Material", 0.0f, "Sparks"}, {"Debris", 1.0f, nullptr}}},
    {"Scale50", {{"Render_Scale", 0.0f, "50%"}}},
    {"FullFrame", {{"Scope", 0.0f, "Full Frame"}}},
    {"LumaKey", {{"Mask_Source", 0.0f, "Luma Key"}}},
};

class FrameCountsTest : public ::testing::TestWithParam<CountCase> {
 protected:
  static void SetUpTestSuite() {
    bench::InstallGLCallCounter();
    context = std::make_unique<fxhost::HeadlessGL>();
    if (!context->Create(&error)) {
      context.reset();
      return;
    }
    plugin = std::make_unique<fxhost::PluginLibrary>();
    if (!plugin->Load(QIV_PLUGIN_PATH, &error)) {
      plugin.reset();
      return;
    }
    plugin->Initialise();
    params = plugin->ReadParameters();
    const std::string path = QIV_PLUGIN_PATH;
    bench::InstallAllocationCounter(&path, 1);
  }
  static void TearDownTestSuite() {
    bench::ReleaseInputs();
    plugin.reset();
    context.reset();
  }

  static std::unique_ptr<fxhost::HeadlessGL> context;
  static std::unique_ptr<fxhost::PluginLibrary> plugin;
  static std::vector<fxhost::ParamRow> params;
  static std::string error;
};

std::unique_ptr<fxhost::HeadlessGL> FrameCountsTest::context;
std::unique_ptr<fxhost::PluginLibrary> FrameCountsTest::plugin;
std::vector<fxhost::ParamRow> FrameCountsTest::params;
std::string FrameCountsTest::error;

TEST_P(FrameCountsTest, NoAllocationLookupOrObjectAndAtMost33StateQueries) {
  ASSERT_TRUE(context && plugin) << error;
  bench::Session session(*plugin, bench::FrameSize{320, 180});
  ASSERT_TRUE(session.Live());
  for (const Setting& s : GetParam().settings) {
    const fxhost::ParamRow* row = nullptr;
    for (const auto& r : params)
      if (r.name == s.name) row = &r;
    ASSERT_NE(row, nullptr) << s.name;
    float value = s.value;
    if (s.label) {
      int index = -1;
      for (size_t i = 0; i < row->labels.size(); ++i)
        if (row->labels[i] == s.label) index = static_cast<int>(i);
      ASSERT_GE(index, 0) << s.name << " has no label " << s.label;
      value = static_cast<float>(index);
    }
    session.Set(row->index, value);
  }
  // Targets are made on the first frames, debris and history fill in after.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(session.Frame());
  const bench::PerFrame counts = bench::CountFrames(session, 3);
  std::string calls;
  double draws = 0, programs = 0;
  for (const auto& [name, perFrame] : counts.byEntryPoint) {
    calls += " " + name + "=" + std::to_string(perFrame);
    if (name == "glDrawArrays") draws = perFrame;
    if (name == "glUseProgram") programs = perFrame;
  }
  // The counters see the frame: it draws (a symbol the plugin imports) with
  // programs (GLEW pointers). Zeros below mean nothing only if this holds.
  ASSERT_GT(counts.glCalls, 0.0) << "no GL call counted";
  EXPECT_GE(draws, 1.0) << "GL calls per frame:" << calls;
  EXPECT_GE(programs, 1.0) << "GL calls per frame:" << calls;
  EXPECT_EQ(counts.allocations, 0.0);
  EXPECT_EQ(counts.uniformLookups, 0.0);
  EXPECT_EQ(counts.objectsMade, 0.0);
  EXPECT_LE(counts.stateQueries, 33.0) << "GL calls per frame:" << calls;
}

INSTANTIATE_TEST_SUITE_P(Settings, FrameCountsTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
