// GL initialisation on the headless context: the kit compiles the assembled
// main program, then Init builds the framework's fixed programs in their
// fixed order, only those the effect's switches call for; passes that build
// their program on first use add it after those, when they first run.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "tests/gl/EffectFixture.h"
#include "tests/plugins/FacilityEffects.h"
#include "tests/plugins/FinishingEffects.h"

namespace {

using GlorpInitTest = gltest::EffectTest;

struct InitCase {
  const char* effect;
  std::function<std::unique_ptr<fx::FXBase>()> make;
  std::vector<std::string> built;  // in build order
};

TEST_F(GlorpInitTest, InitBuildsTheProgramsItsSwitchesNeedInTheirOrder) {
  const InitCase cases[] = {
      // The gel's veins read the body's displacement as one piece.
      {"Glorp (pre-pass, body inertia, static layer)",
       [] { return std::make_unique<Glorp>(); },
       {"mask downsample", "separable field blur", "motion", "pre", "body physics signal", "body physics",
        "input stabiliser", "field temporal smoothing", "body inertia blocks", "body inertia blur",
        "static layer"}},
      {"state and pre-pass",
       [] { return std::make_unique<testfx::ClockProbe>(); },
       {"mask downsample", "separable field blur", "motion", "state", "pre", "body physics signal", "body physics",
        "input stabiliser", "field temporal smoothing"}},
      {"history",
       [] { return std::make_unique<testfx::HistoryEcho>(false); },
       {"mask downsample", "separable field blur", "motion", "input copy for history capture",
        "body physics signal", "body physics", "input stabiliser", "field temporal smoothing"}},
      {"generic inertia",
       [] { return std::make_unique<testfx::GenericInertiaProbe>(); },
       {"mask downsample", "separable field blur", "motion", "body physics signal", "body physics", "input stabiliser",
        "field temporal smoothing", "inertia low-pass"}},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.effect);
    std::unique_ptr<fx::FXBase> effect = c.make();
    const FFGLViewportStruct viewport{0, 0, 640, 360};
    ASSERT_EQ(effect->InitGL(&viewport), static_cast<FFUInt32>(FF_SUCCESS));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(effect->GetShader().IsReady());
    EXPECT_EQ(fx::Inspect(*effect).BuiltProgramNames(), c.built);

    EXPECT_EQ(effect->DeInitGL(), static_cast<FFUInt32>(FF_SUCCESS));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(fx::Inspect(*effect).BuiltProgramNames().empty());
  }
}

// The list of the frame's steps is what builds, runs and releases the
// passes: a pass the effect constructs but the list does not name would
// never be built, run or released.
TEST_F(GlorpInitTest, EveryPassTheEffectMakesIsAStepOfTheList) {
  Glorp glorp;
  fx::Inspect inspect(glorp);
  std::vector<fx::Pass*> registered = inspect.RegisteredPasses();
  std::vector<fx::Pass*> listed = inspect.ChangeSteps().Passes();
  EXPECT_EQ(listed.size(), registered.size());
  std::sort(registered.begin(), registered.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, registered);
}

TEST_F(GlorpInitTest, FirstUseProgramsFollowInTheOrderTheirPassesFirstRun) {
  Glorp glorp;
  const FFGLViewportStruct viewport{0, 0, 64, 36};
  ASSERT_EQ(glorp.InitGL(&viewport), static_cast<FFUInt32>(FF_SUCCESS));
  fxhost::HostFramebuffer fb;
  ASSERT_TRUE(fb.Create(64, 36));
  fxhost::InputTexture input;
  const std::vector<uint8_t> grey(64 * 36 * 4, 200);
  ASSERT_TRUE(input.Upload(grey.data(), 64, 36));
  // Half render scale first: the physics skip's three programs (at the
  // physics step), the tile map's four (before the pre-pass), then the
  // upscale copy (at the main pass).
  glorp.FindParam("Render_Scale")->SetValue(3.0f);
  ASSERT_EQ(Frame(glorp, &input, fb, 1.0), FF_SUCCESS);
  // Then the motion reveal: the motion-history pass.
  glorp.FindParam("Motion_Mode")->SetValue(1.0f);
  ASSERT_EQ(Frame(glorp, &input, fb, 1.05), FF_SUCCESS);
  const std::vector<std::string> expected = {
      "mask downsample",  "separable field blur",     "motion",          "pre",
      "body physics signal", "body physics",     "input stabiliser",         "field temporal smoothing",
      "body inertia blocks", "body inertia blur", "static layer",
      "body physics tiles", "body physics tile spread", "body physics skip",
      "tile statistics",  "tile map",
      "tile fill",        "tile alpha",               "copy",            "motion history"};
  EXPECT_EQ(fx::Inspect(glorp).BuiltProgramNames(), expected);
  glorp.DeInitGL();
}

}  // namespace
