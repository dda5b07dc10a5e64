// Whole frames of a light effect that has the framework's whole analysis
// (tests/plugins/FinishingEffects.h), at a small host framebuffer, for tests
// that read the analysis targets back.
#pragma once
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "tests/gl/EffectFixture.h"
#include "tests/plugins/FinishingEffects.h"

namespace gltest {

// The largest difference of any channel between two grids of one size.
inline double LargestDifference(const TexelGrid& a, const TexelGrid& b) {
  double worst = 0.0;
  for (size_t i = 0; i < a.texels.size(); ++i)
    for (int c = 0; c < 4; ++c)
      worst = std::max(worst, static_cast<double>(std::fabs(a.texels[i][c] - b.texels[i][c])));
  return worst;
}

class ProbeTest : public EffectTest {
 protected:
  static constexpr int kWidth = 64, kHeight = 36;
  using Settings = std::initializer_list<std::pair<const char*, float>>;

  void SetUp() override {
    EffectTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(host.Create(kWidth, kHeight));
    // The kit shares programs between the instances of one context; one
    // instance kept through the test spares every case compiling them again.
    keepCompiled = MakeProbe({});
  }
  void TearDown() override {
    if (keepCompiled) keepCompiled->DeInitGL();
  }

  // An instance with these parameter values, initialised at the host
  // framebuffer's size.
  std::unique_ptr<testfx::GenericInertiaProbe> MakeProbe(Settings settings) {
    auto effect = std::make_unique<testfx::GenericInertiaProbe>();
    for (const auto& [name, value] : settings) effect->FindParam(name)->SetValue(value);
    FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    EXPECT_EQ(effect->InitGL(&viewport), FF_SUCCESS);
    return effect;
  }

  // One frame of a picture (premultiplied RGBA8, rows bottom-up).
  void Show(fx::FXBase& effect, const std::vector<uint8_t>& pixels, int w, int h, double time) {
    ASSERT_TRUE(input.Upload(pixels.data(), static_cast<unsigned>(w), static_cast<unsigned>(h)));
    ASSERT_EQ(Frame(effect, &input, host, time), FF_SUCCESS);
  }

  std::unique_ptr<testfx::GenericInertiaProbe> keepCompiled;
  fxhost::HostFramebuffer host;
  fxhost::InputTexture input;
};

}  // namespace gltest
