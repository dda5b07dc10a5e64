// The frame pipeline at many output sizes, driven directly on the effect
// object so the test can see inside: GL errors, the host's GL state around
// every frame, and whether steady frames make any target.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "framework/RenderTarget.h"
#include "framework/TargetPool.h"
#include "tests/gl/EffectFixture.h"

namespace {

// A soft disc on transparent black: enough edge for every pass to work.
std::vector<uint8_t> Disc(unsigned w, unsigned h) {
  // Colours are premultiplied, four bytes to a pixel, row by row. Alpha is the radius minus the
  // distance, clamped to 0..1, so the soft edge is one pixel wide: at 320 x 180 the radius is 54,
  // and a pixel centre 53.5 away from the middle gets alpha 0.5 and the bytes 100, 60, 30, 127.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
  const float cx = w * 0.5f, cy = h * 0.45f, r = 0.3f * static_cast<float>(std::min(w, h));
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      const float a = std::clamp(r - d, 0.0f, 1.0f);
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(200 * a);
      p[1] = static_cast<uint8_t>(120 * a);
      p[2] = static_cast<uint8_t>(60 * a);
      p[3] = static_cast<uint8_t>(255 * a);
    }
  return px;
}

class PipelineTest : public gltest::EffectTest {};

struct SizeCase {
  unsigned width;
  unsigned height;
  float renderScale;  // option index
  // The size the effect is expected to work at. A width equal to the output's means no separate
  // working target; the test compares widths alone, which is enough because no case changes just
  // the height.
  unsigned workingWidth;
  unsigned workingHeight;
};

TEST_F(PipelineTest, FramesAtManySizesLeaveNoErrorAndMakeNothingWhenSteady) {
  // Option 0 keeps the output size except at 4480 x 2520, which is scaled by 6/7 to 3840 x 2160.
  // 8000 x 100 stays as it is, so a large width alone does not bring the reduction. Option 3
  // halves 1280 x 720.
  const SizeCase cases[] = {
      {1920, 1080, 0, 1920, 1080}, {3840, 2160, 0, 3840, 2160}, {4480, 2520, 0, 3840, 2160},
      {1280, 720, 3, 640, 360},    {8000, 100, 0, 8000, 100},   {1080, 1920, 0, 1080, 1920},
  };
  fxhost::InputTexture input;
  const std::vector<uint8_t> pixels = Disc(320, 180);
  ASSERT_TRUE(input.Upload(pixels.data(), 320, 180, 512, 256));
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    fxhost::HostFramebuffer fb;
    ASSERT_TRUE(fb.Create(c.width, c.height));
    auto effect = std::make_unique<Glorp>();
    effect->FindParam("Render_Scale")->SetValue(c.renderScale);
    FFGLViewportStruct viewport{0, 0, c.width, c.height};
    ASSERT_EQ(effect->InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(Frame(*effect, &input, fb, 1.0), FF_SUCCESS);
    ASSERT_EQ(Frame(*effect, &input, fb, 1.0 + 1 / 60.0), FF_SUCCESS);
    // The first two frames may make targets, so the count is taken after them and the third must
    // leave it unchanged. Taking it anew for each size keeps the targets of earlier cases out of
    // the comparison.
    const uint64_t made = fx::RenderTarget::MadeCount();
    ASSERT_EQ(Frame(*effect, &input, fb, 1.0 + 2 / 60.0), FF_SUCCESS);
    EXPECT_EQ(fx::RenderTarget::MadeCount(), made) << "a steady frame made a target";
    const fx::RenderTarget* working = fx::Inspect(*effect).Steps().main.WorkingTarget().Target();
    if (c.workingWidth != c.width) {
      ASSERT_NE(working, nullptr);
      EXPECT_EQ(working->Width(), static_cast<int>(c.workingWidth));
      EXPECT_EQ(working->Height(), static_cast<int>(c.workingHeight));
    } else {
      EXPECT_EQ(working, nullptr);
    }
    effect->DeInitGL();
  }
  // The pool is shared between effects, so an entry left behind by one of the sizes would still be
  // counted here.
  EXPECT_EQ(fx::PoolEntryCount(), 0u);
}

TEST_F(PipelineTest, NoInputFailsAndDrawsNothing) {
  fxhost::HostFramebuffer fb;
  ASSERT_TRUE(fb.Create(64, 36));
  fb.Clear(0.25f, 0.5f, 0.0f, 1.0f);
  Glorp effect;
  FFGLViewportStruct viewport{0, 0, 64, 36};
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  // Read after InitGL, so the comparison below covers just the two failing frames. The clear
  // colour is not black, so a frame that merely cleared the output to zero would show too.
  const std::vector<uint8_t> before = fb.ReadPixels();
  EXPECT_EQ(Frame(effect, nullptr, fb, 0.0), FF_FAIL);
  // A null first pointer.
  FFGLTextureStruct* inputs[1] = {nullptr};
  ProcessOpenGLStruct frame{1, inputs, fb.Name()};
  EXPECT_EQ(effect.ProcessOpenGL(&frame), FF_FAIL);
  EXPECT_EQ(fb.ReadPixels(), before);
  effect.DeInitGL();
}

TEST_F(PipelineTest, InstancesAtOneSizeShareOnePooledTarget) {
  fxhost::HostFramebuffer fb;
  ASSERT_TRUE(fb.Create(1920, 1080));
  fxhost::InputTexture input;
  const std::vector<uint8_t> pixels = Disc(64, 36);
  ASSERT_TRUE(input.Upload(pixels.data(), 64, 36));
  FFGLViewportStruct viewport{0, 0, 1920, 1080};
  Glorp a, b;
  for (Glorp* e : {&a, &b}) {
    e->FindParam("Render_Scale")->SetValue(2.0f);  // 75 %
    ASSERT_EQ(e->InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(Frame(*e, &input, fb, 0.5), FF_SUCCESS);
  }
  // The address is kept to test identity: two separate 1440 x 810 targets would pass the size
  // checks but not the pointer comparison.
  const fx::RenderTarget* shared = fx::Inspect(a).Steps().main.WorkingTarget().Target();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(fx::Inspect(b).Steps().main.WorkingTarget().Target(), shared);
  EXPECT_EQ(shared->Width(), 1440);
  EXPECT_EQ(shared->Height(), 810);
  EXPECT_EQ(fx::Inspect(a).Steps().main.WorkingTarget().RefCount(), 2);

  // A change of working size moves this instance to a new entry and leaves
  // the other's in place.
  a.FindParam("Render_Scale")->SetValue(3.0f);  // 50 %
  ASSERT_EQ(Frame(a, &input, fb, 0.6), FF_SUCCESS);
  EXPECT_EQ(fx::Inspect(a).Steps().main.WorkingTarget().Target()->Width(), 960);
  // The count falls from 2 to 1 because a gave up its share on taking a 960 x 540 target. Both
  // sizes are now in use, hence the two pool entries.
  EXPECT_EQ(fx::Inspect(b).Steps().main.WorkingTarget().RefCount(), 1);
  EXPECT_EQ(fx::PoolEntryCount(), 2u);

  // The 960 x 540 entry goes with its last user, while b keeps the very target it has had since
  // its first frame.
  a.DeInitGL();
  EXPECT_EQ(fx::PoolEntryCount(), 1u);
  EXPECT_EQ(fx::Inspect(b).Steps().main.WorkingTarget().Target(), shared);
  b.DeInitGL();
  EXPECT_EQ(fx::PoolEntryCount(), 0u);
}

}  // namespace
