// The gel effect's pre-pass target as frames leave it, at the working
// heights where its height floor, its scale and its pixel budget take turns
// deciding the size.
#include <gtest/gtest.h>

#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "framework/RenderTarget.h"
#include "tests/gl/EffectFixture.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/InputTexture.h"

namespace {

using GelPrePassTargetTest = gltest::EffectTest;

struct PreCase {
  unsigned width, height;  // host viewport
  float renderScale;       // option index: 0 Auto, 1 Full, 3 50%
  int preWidth, preHeight;
};

TEST_F(GelPrePassTargetTest, FollowsTheWorkingResolutionWithAFloorAndABudget) {
  const PreCase cases[] = {
      // Working height 600: the floor lifts the scale to 1, full working size.
      {1067, 600, 1, 1067, 600},
      // 1080: half would be 540, below the 720 floor, so 2/3.
      {1920, 1080, 0, 1280, 720},
      // 1440: half is exactly the floor, and exactly the 921,600 budget.
      {2560, 1440, 0, 1280, 720},
      // 2160: half is 1920 x 1080, over budget, reduced by 2/3.
      {3840, 2160, 0, 1280, 720},
      // 2304 at full scale: half is 2048 x 1152, over budget, reduced by 0.625.
      {4096, 2304, 0, 1280, 720},
      // At "50%" the working size is 960 x 540, not the viewport: the pre-pass
      // follows the working height, below the floor, so it is full working size.
      {1920, 1080, 3, 960, 540},
  };
  // A small opaque square: the pre-pass size does not depend on the picture.
  std::vector<uint8_t> pixels(32 * 32 * 4, 255);
  fxhost::InputTexture input;
  ASSERT_TRUE(input.Upload(pixels.data(), 32, 32));
  for (const PreCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " Render_Scale "
                                      << c.renderScale);
    fxhost::HostFramebuffer fb;
    ASSERT_TRUE(fb.Create(c.width, c.height));
    Glorp effect;
    effect.FindParam("Render_Scale")->SetValue(c.renderScale);
    FFGLViewportStruct viewport{0, 0, c.width, c.height};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(Frame(effect, &input, fb, 1.0), FF_SUCCESS);
    const fx::RenderTarget& pre = fx::Inspect(effect).Steps().pre.Target();
    EXPECT_EQ(pre.Width(), c.preWidth);
    EXPECT_EQ(pre.Height(), c.preHeight);
    EXPECT_EQ(pre.Format(), static_cast<GLenum>(GL_RGBA16F));
    effect.DeInitGL();
  }
}

}  // namespace
