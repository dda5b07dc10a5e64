// Every GL object an instance makes is gone once the instance is released:
// programs built at initialisation and on first use, every target (field
// group, stabilised input, reveal, pre-pass, pooled working targets), and
// whatever a resize or a new input size remade on the way.
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/PassTimings.h"
#include "effects/glorp/Glorp.h"
#include "framework/TargetPool.h"
#include "tests/gl/EffectFixture.h"
#include "tools/hostlib/GLNames.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

using fxhost::GLKind;
using fxhost::LiveGLNames;

struct InstanceCase {
  unsigned width;
  unsigned height;
  float renderScale;  // option index: 0 Auto, 1 Full, 2 75%, 3 50%
};

class GLLeakTest : public gltest::EffectTest {};

TEST_F(GLLeakTest, ReleasedInstancesLeaveNoGLObject) {
  // The host's own objects are made first, so the scans see only the effect's.
  const fxhost::Image small = fxhost::FlippedRows(fxhost::RenderTestPerformer(0.5, 96, 54));
  const fxhost::Image large = fxhost::FlippedRows(fxhost::RenderTestPerformer(0.5, 160, 90));
  fxhost::InputTexture smallInput, largeInput;
  ASSERT_TRUE(smallInput.Upload(small.pixels.data(), 96, 54, 128, 64));
  ASSERT_TRUE(largeInput.Upload(large.pixels.data(), 160, 90));
  const InstanceCase cases[] = {{192, 108, 0}, {256, 144, 3}, {224, 126, 2}};
  fxhost::HostFramebuffer framebuffers[3], portrait;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(framebuffers[i].Create(cases[i].width, cases[i].height));
  ASSERT_TRUE(portrait.Create(108, 192));

  const LiveGLNames before = LiveGLNames::Scan();
  LiveGLNames during, after;
  {
    std::vector<std::unique_ptr<Glorp>> effects;
    for (const InstanceCase& c : cases) {
      effects.push_back(std::make_unique<Glorp>());
      Glorp& effect = *effects.back();
      // Motion reveal builds the motion-history program on first use; a
      // material asks for debris; render scales below 1 take pooled targets
      // and the copy program.
      effect.FindParam("Motion_Mode")->SetValue(1.0f);
      effect.FindParam("Material")->SetValue(1.0f);
      effect.FindParam("Render_Scale")->SetValue(c.renderScale);
      FFGLViewportStruct viewport{0, 0, c.width, c.height};
      ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    }
    for (int f = 0; f < 2; ++f)
      for (size_t i = 0; i < effects.size(); ++i)
        ASSERT_EQ(Frame(*effects[i], &smallInput, framebuffers[i], 1.0 + f / 60.0), FF_SUCCESS);

    // A resize remakes the field group and the working target; a new input
    // size remakes the stabilised input and the reveal field.
    FFGLViewportStruct turned{0, 0, 108, 192};
    ASSERT_EQ(effects[1]->Resize(&turned), FF_SUCCESS);
    effects[2]->FindParam("Render_Scale")->SetValue(3.0f);
    const double later = 1.0 + 2 / 60.0;
    ASSERT_EQ(Frame(*effects[0], &largeInput, framebuffers[0], later), FF_SUCCESS);
    ASSERT_EQ(Frame(*effects[1], &largeInput, portrait, later), FF_SUCCESS);
    ASSERT_EQ(Frame(*effects[2], &smallInput, framebuffers[2], later), FF_SUCCESS);
    during = LiveGLNames::Scan();
    for (auto& effect : effects) effect->DeInitGL();
    // Scanned while the objects still exist: their owners would delete
    // what is left on destruction, which would hide a release missing from
    // the clean-up.
    after = LiveGLNames::Scan();
  }
  EXPECT_EQ(fx::PoolEntryCount(), 0u);

  // The scan must have seen what the instances made, well inside its range.
  EXPECT_FALSE(during.AddedSince(before).empty());
  EXPECT_LT(during.Highest(), during.scanned / 2);
  // Pass timing keeps its queries for the life of the process.
  std::vector<GLKind> ignored;
  if (fx::PassTimesEnabled()) ignored.push_back(GLKind::Query);
  for (const std::string& line : after.AddedSince(before, ignored))
    ADD_FAILURE() << "left behind: " << line;
}

}  // namespace
