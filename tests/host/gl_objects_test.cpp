// Qiv Glorp through plugMain only: once every instance is deinstantiated,
// no GL object it made is left in the host's context, whatever sizes, render
// scales, resizes and first-use passes the instances went through.
#include <GL/glew.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/GLNames.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

using fxhost::GLKind;
using fxhost::HostGLSetup;
using fxhost::HostInstance;
using fxhost::LiveGLNames;

struct InstanceCase {
  unsigned width;
  unsigned height;
  float renderScale;  // option index: 0 Auto, 1 Full, 2 75%, 3 50%
  bool busyHost;
};

class GLObjectsTest : public hosttest::GLTest {
 protected:
  void TearDown() override { plugin.Call(FF_DEINITIALISE, 0u); }
  fxhost::PluginLibrary plugin;
};

TEST_F(GLObjectsTest, DeinstantiatedInstancesLeaveNoGLObject) {
  LoadPlugin(plugin, QIV_PLUGIN_PATH);
  if (HasFatalFailure()) return;
  const LiveGLNames before = LiveGLNames::Scan();
  LiveGLNames during;
  {
    // The host's own objects (input textures, framebuffers, a vertex array)
    // live in this scope and are gone before the last scan.
    const fxhost::Image small = fxhost::FlippedRows(fxhost::RenderTestPerformer(0.5, 96, 54));
    const fxhost::Image large = fxhost::FlippedRows(fxhost::RenderTestPerformer(0.5, 160, 90));
    fxhost::InputTexture smallInput, largeInput;
    ASSERT_TRUE(smallInput.Upload(small.pixels.data(), 96, 54, 128, 64));
    ASSERT_TRUE(largeInput.Upload(large.pixels.data(), 160, 90));
    const InstanceCase cases[] = {
        {192, 108, 0, false}, {256, 144, 3, true}, {224, 126, 2, false}};
    std::vector<std::unique_ptr<HostInstance>> hosts;
    for (const InstanceCase& c : cases) {
      hosts.push_back(std::make_unique<HostInstance>(
          plugin, c.busyHost ? HostGLSetup::Busy() : HostGLSetup::Plain()));
      HostInstance& host = *hosts.back();
      std::string error;
      ASSERT_TRUE(host.Instantiate(c.width, c.height, &error)) << error;
      // Motion reveal builds its program on first use; a material asks for
      // debris; render scales below 1 take pooled targets and the copy program.
      ASSERT_TRUE(host.SetParameter("Motion_Mode", 1.0f));
      ASSERT_TRUE(host.SetParameter("Material", 1.0f));
      ASSERT_TRUE(host.SetParameter("Render_Scale", c.renderScale));
    }
    double time = 1.0;
    for (int f = 0; f < 2; ++f, time += 1 / 60.0)
      for (auto& host : hosts) {
        ASSERT_TRUE(host->SetTime(time));
        ASSERT_TRUE(host->ProcessFrame(&smallInput));
      }
    // A resize remakes the field group and the working target; a new input
    // size remakes the stabilised input and the reveal field.
    ASSERT_TRUE(hosts[1]->Resize(108, 192));
    ASSERT_TRUE(hosts[2]->SetParameter("Render_Scale", 3.0f));
    for (size_t i = 0; i < hosts.size(); ++i) {
      ASSERT_TRUE(hosts[i]->SetTime(time));
      ASSERT_TRUE(hosts[i]->ProcessFrame(i < 2 ? &largeInput : &smallInput));
    }
    during = LiveGLNames::Scan();
    for (auto& host : hosts) {
      EXPECT_TRUE(host->Deinstantiate());
      for (const std::string& problem : host->Problems()) ADD_FAILURE() << problem;
    }
  }

  // The scan must have seen what the instances made, well inside its range.
  EXPECT_FALSE(during.AddedSince(before).empty());
  EXPECT_LT(during.Highest(), during.scanned / 2);
  // Pass timing keeps its queries for the life of the process.
  std::vector<GLKind> ignored;
  if (std::getenv("FX_PASS_TIMES")) ignored.push_back(GLKind::Query);
  for (const std::string& line : LiveGLNames::Scan().AddedSince(before, ignored))
    ADD_FAILURE() << "left behind: " << line;
}

}  // namespace
