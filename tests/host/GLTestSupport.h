// Shared by the host tests that need GL: a headless context per test suite
// (made in SetUpTestSuite and destroyed after the suite, so the metadata tests
// in the same binary still run without any context), and a capture of
// standard output for the plugin's log lines.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/Image.h"
#include "tools/hostlib/OutputCapture.h"
#include "tools/hostlib/PluginLibrary.h"
#include "tools/hostlib/Png.h"

namespace hosttest {

class GLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    context = std::make_unique<fxhost::HeadlessGL>();
    if (!context->Create(&contextError)) context.reset();
  }
  static void TearDownTestSuite() { context.reset(); }
  void SetUp() override {
    ASSERT_TRUE(context) << "no headless GL context: " << contextError;
    ASSERT_TRUE(context->MakeCurrent());
  }

  // Loads a plugin and initialises it the way a host does at start-up.
  static void LoadPlugin(fxhost::PluginLibrary& plugin, const std::string& path) {
    std::string error;
    ASSERT_TRUE(plugin.Load(path, &error)) << error;
    ASSERT_NE(plugin.Initialise(), nullptr) << path << " answers no plugin record";
  }

  static inline std::unique_ptr<fxhost::HeadlessGL> context;
  static inline std::string contextError;
};

// A suite that drives the built QivGlorp plugin, loaded once per suite. Its
// look animates on the kit clock; on the host's time every run sees the same
// animation (the switch is read once per process, at its first frame).
class GlorpSuite : public GLTest {
 protected:
  static void SetUpTestSuite() {
    GLTest::SetUpTestSuite();
    setenv("FX_DEMO_CLOCK", "1", 0);
  }
  static void TearDownTestSuite() {
    if (plugin.IsLoaded()) {
      plugin.Call(FF_DEINITIALISE, 0u);
      plugin.Unload();
    }
    GLTest::TearDownTestSuite();
  }
  void SetUp() override {
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    if (!plugin.IsLoaded()) LoadPlugin(plugin, QIV_PLUGIN_PATH);
  }

  static inline fxhost::PluginLibrary plugin;
};

// A suite on the shared footage of a keyed dancer: its frames' paths, in
// order, at least `least` of them.
template <size_t least>
class FootageSuite : public GlorpSuite {
 protected:
  void SetUp() override {
    GlorpSuite::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(fxhost::ListPngSequence(QIV_FOOTAGE_DIR, &frames, &error))
        << "the shared footage is needed: " << error;
    ASSERT_GE(frames.size(), least);
  }

  std::vector<std::string> frames;
};

// What the instance drew into its viewport last: premultiplied, top row
// first.
inline fxhost::Image OutputTopFirst(const fxhost::HostInstance& host) {
  const FFGLViewportStruct viewport = host.Viewport();
  fxhost::Image out(static_cast<int>(viewport.width), static_cast<int>(viewport.height));
  out.pixels = host.ReadOutput();
  fxhost::FlipRows(out);
  return out;
}

// Everything written to standard output until Finish().
class StdoutCapture : public fxhost::OutputCapture {
 public:
  StdoutCapture() : fxhost::OutputCapture(stdout) {}
};

}  // namespace hosttest
