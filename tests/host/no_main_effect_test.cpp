// An effect whose GL initialisation fails must fail to instantiate, say so
// on standard output, and leave no GL object behind: one whose GLSL has no
// "void main()" (its main program fails first), and one whose pre-pass text
// alone does not compile (the main and state programs are built by then).
#include <GL/glew.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/HostInstance.h"

namespace {

using fxhost::HostInstance;
using fxhost::PluginLibrary;

// Which of the first names are live objects of each kind. The names GL hands
// out are small integers, and a failed build makes only a handful.
struct LiveNames {
  static constexpr GLuint kScanned = 1024;
  std::vector<GLuint> programs, shaders, textures, buffers, vertexArrays, framebuffers;

  static LiveNames Scan() {
    LiveNames live;
    for (GLuint n = 1; n <= kScanned; ++n) {
      if (glIsProgram(n)) live.programs.push_back(n);
      if (glIsShader(n)) live.shaders.push_back(n);
      if (glIsTexture(n)) live.textures.push_back(n);
      if (glIsBuffer(n)) live.buffers.push_back(n);
      if (glIsVertexArray(n)) live.vertexArrays.push_back(n);
      if (glIsFramebuffer(n)) live.framebuffers.push_back(n);
    }
    return live;
  }
};

std::string Names(const std::vector<GLuint>& names) {
  std::string text;
  for (GLuint n : names) text += " " + std::to_string(n);
  return text.empty() ? " none" : text;
}

struct FailingEffect {
  const char* plugin;  // file name under the test plugin folder
  const char* name;    // of the test case
};

void PrintTo(const FailingEffect& e, std::ostream* os) { *os << e.plugin; }

class InitFailureTest : public hosttest::GLTest,
                        public ::testing::WithParamInterface<FailingEffect> {};

TEST_P(InitFailureTest, InstantiationFailsAndLeavesNothingBehind) {
  PluginLibrary plugin;
  LoadPlugin(plugin, std::string(QIV_TEST_PLUGIN_DIR "/") + GetParam().plugin);
  if (HasFatalFailure()) return;

  HostInstance host(plugin);
  const LiveNames before = LiveNames::Scan();
  // Assertions wait until the capture ends: gtest reports on standard output.
  hosttest::StdoutCapture capture;
  const bool instantiated = host.Instantiate(64, 36);
  const std::string output = capture.Finish();
  EXPECT_FALSE(instantiated);
  // Code 18 answers the failure code itself, widened into the pointer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(host.LastCall().result.PointerValue), uintptr_t{FF_FAIL});
  EXPECT_FALSE(host.IsLive());

  bool found = false;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    found = found || line.rfind("Fragment Shader error: ", 0) == 0;
  EXPECT_TRUE(found) << "standard output was:\n" << output;

  // The host's own framebuffer and its texture are the only new objects.
  LiveNames after = LiveNames::Scan();
  auto forget = [](std::vector<GLuint>& names, GLuint n) {
    names.erase(std::remove(names.begin(), names.end(), n), names.end());
  };
  forget(after.textures, host.Framebuffer().Texture());
  forget(after.framebuffers, host.Framebuffer().Name());
  EXPECT_EQ(Names(after.programs), Names(before.programs)) << "programs";
  EXPECT_EQ(Names(after.shaders), Names(before.shaders)) << "shaders";
  EXPECT_EQ(Names(after.textures), Names(before.textures)) << "textures";
  EXPECT_EQ(Names(after.buffers), Names(before.buffers)) << "buffers";
  EXPECT_EQ(Names(after.vertexArrays), Names(before.vertexArrays)) << "vertex arrays";
  EXPECT_EQ(Names(after.framebuffers), Names(before.framebuffers)) << "framebuffers";

  for (const std::string& problem : host.Problems()) ADD_FAILURE() << problem;
  plugin.Call(FF_DEINITIALISE, 0u);
}

INSTANTIATE_TEST_SUITE_P(Effects, InitFailureTest,
                         ::testing::Values(FailingEffect{"no_main_effect.so", "NoMain"},
                                           FailingEffect{"broken_pre_effect.so", "BrokenPre"}),
                         [](const ::testing::TestParamInfo<FailingEffect>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
