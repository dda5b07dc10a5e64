// The gel's static layer: the creep's and the coverage's noises, which depend
// only on where a pixel lies in the working picture and on its aspect, held
// in a target of the working size. It must hold the library's noises at every
// working pixel, follow every change of the working size (the host's
// viewport, Render_Scale) and come back after a clean-up, and never be drawn
// again on a frame whose working size is the one it holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/glorp/Glorp.h"
#include "framework/EffectView.h"
#include "framework/StaticPass.h"
#include "tests/gl/EffectFixture.h"
#include "tests/gl/GlslHarness.h"

namespace {

// Render_Scale's options.
constexpr float kScaleFull = 1.0f, kScaleHalf = 3.0f;

class StaticLayerTest : public glsltest::GlTest {
 protected:
  void SetUp() override {
    setenv("FX_DEMO_CLOCK", "1", 0);
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    // A small opaque square: what the layer holds does not depend on the
    // picture.
    const std::vector<uint8_t> pixels(32 * 32 * 4, 255);
    ASSERT_TRUE(input.Upload(pixels.data(), 32, 32));
  }
  void TearDown() override {
    input.Release();
    GlTest::TearDown();
  }

  // One frame of `effect` into a host framebuffer of width x height.
  void Frame(Glorp& effect, unsigned width, unsigned height, double time) {
    if (fb.Width() != width || fb.Height() != height) {
      fb.Release();
      ASSERT_TRUE(fb.Create(width, height));
    }
    EXPECT_EQ(gltest::RunHostFrame(effect, &input, fb, time), FF_SUCCESS);
  }

  static const fx::StaticPass& Layer(const Glorp& effect) {
    return fx::Inspect(effect).Steps().statics;
  }

  fxhost::InputTexture input;
  fxhost::HostFramebuffer fb;
};

// The two noises from the library, at the centres of a width x height
// picture's pixels: P = (u x aspect, v) = ((x + 0.5) / height, (y + 0.5) / height).
std::vector<glsltest::Texel> LibraryNoises(int width, int height) {
  glsltest::Program program;
  std::string log;
  const std::string body =
      "void main()\n{\n  vec2 P = gridInput().xy;\n"
      "  fragColor = vec4(fbm2(P * 18.0), fbm2(P * 2.5 + 3.0), 0.0, 1.0);\n}\n";
  EXPECT_TRUE(glsltest::BuildLibraryProgram(program, body, &log)) << log;
  std::vector<glsltest::Texel> points;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      points.push_back({(x + 0.5f) / height, (y + 0.5f) / height, 0.0f, 0.0f});
  return glsltest::DrawGrid(program, width, height, points);
}

TEST_F(StaticLayerTest, HoldsTheCreepAndCoverageNoisesAtEveryWorkingPixel) {
  struct Case {
    unsigned width, height;  // host viewport
    float renderScale;
    int workingWidth, workingHeight;
  };
  // 16:9 at full scale, and 4:3 at "50%", where the working size is not the
  // viewport's.
  const Case cases[] = {{256, 144, kScaleFull, 256, 144}, {400, 300, kScaleHalf, 200, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " Render_Scale "
                                      << c.renderScale);
    Glorp effect;
    effect.FindParam("Render_Scale")->SetValue(c.renderScale);
    const FFGLViewportStruct viewport{0, 0, c.width, c.height};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    Frame(effect, c.width, c.height, 1.0);
    const fx::RenderTarget& target = Layer(effect).Target();
    ASSERT_EQ(target.Width(), c.workingWidth);
    ASSERT_EQ(target.Height(), c.workingHeight);
    EXPECT_EQ(target.Format(), fx::StaticPass::kFormat);
    const gltest::TexelGrid layer = gltest::ReadTarget(target);
    const std::vector<glsltest::Texel> noises = LibraryNoises(c.workingWidth, c.workingHeight);
    ASSERT_EQ(layer.texels.size(), noises.size());
    // Stored in 16 bits (1.5e-5 a step); the two programs may round P apart
    // by an ulp, which the finest octave turns into a few 1e-5.
    int wrong = 0;
    double largest = 0.0;
    for (size_t i = 0; i < noises.size(); ++i)
      for (int ch = 0; ch < 2; ++ch) {
        const double d = std::fabs(layer.texels[i][ch] - noises[i][ch]);
        largest = std::fmax(largest, d);
        if (d > 1e-4) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "largest difference " << largest;
    effect.DeInitGL();
  }
}

TEST_F(StaticLayerTest, IsDrawnOncePerWorkingSizeAndAgainAfterACleanUp) {
  Glorp effect;
  effect.FindParam("Render_Scale")->SetValue(kScaleFull);
  const FFGLViewportStruct viewport{0, 0, 320, 180};
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  struct Step {
    const char* what;
    unsigned width, height;
    float renderScale;
    int frames;
    uint64_t drawings;  // since the instance was made, after the step
    int layerWidth, layerHeight;
  };
  const Step steps[] = {
      {"first frames", 320, 180, kScaleFull, 3, 1, 320, 180},
      {"a larger output", 480, 270, kScaleFull, 3, 2, 480, 270},
      {"back to the first size", 320, 180, kScaleFull, 3, 3, 320, 180},
      {"Render_Scale 50%", 320, 180, kScaleHalf, 3, 4, 160, 90},
      {"full scale again", 320, 180, kScaleFull, 3, 5, 320, 180},
  };
  gltest::TexelGrid first;
  double time = 1.0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    effect.FindParam("Render_Scale")->SetValue(s.renderScale);
    for (int f = 0; f < s.frames; ++f, time += 1.0 / 30.0) Frame(effect, s.width, s.height, time);
    const fx::StaticPass& layer = Layer(effect);
    EXPECT_EQ(layer.Drawings(), s.drawings);
    EXPECT_EQ(layer.Target().Width(), s.layerWidth);
    EXPECT_EQ(layer.Target().Height(), s.layerHeight);
    const gltest::TexelGrid now = gltest::ReadTarget(layer.Target());
    if (first.texels.empty()) first = now;
    // Drawn again at the first size, it holds what it held there.
    if (s.layerWidth == 320) {
      EXPECT_TRUE(now.texels == first.texels);
    }
  }
  // Parameters and time do not enter it.
  effect.FindParam("Scope")->SetValue(0.0f);
  effect.FindParam("Coverage")->SetValue(0.3f);
  Frame(effect, 320, 180, time);
  EXPECT_EQ(Layer(effect).Drawings(), 5u);

  // A clean-up (as at a context loss) releases it; the first frame after the
  // next initialisation draws it again.
  effect.DeInitGL();
  EXPECT_FALSE(Layer(effect).Target().Exists());
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  Frame(effect, 320, 180, time + 1.0);
  EXPECT_EQ(Layer(effect).Drawings(), 6u);
  EXPECT_TRUE(gltest::ReadTarget(Layer(effect).Target()).texels == first.texels);
  effect.DeInitGL();
}

}  // namespace
