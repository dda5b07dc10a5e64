// Glorp's GL initialisation on the headless context: the kit compiles the
// assembled main program, then Init builds the framework's fixed programs
// in their fixed order.
#include <string>
#include <vector>

#include "effects/glorp/Glorp.h"
#include "tests/gl/GlslHarness.h"

namespace {

using GlorpInitTest = glsltest::GlTest;

TEST_F(GlorpInitTest, BuildsItsSevenPrograms) {
  Glorp glorp;
  const FFGLViewportStruct viewport{0, 0, 640, 360};
  ASSERT_EQ(glorp.InitGL(&viewport), static_cast<FFUInt32>(FF_SUCCESS));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(glorp.GetShader().IsReady());

  const std::vector<std::string> expected = {
      "mask downsample",  "separable field blur", "motion", "pre", "body physics",
      "input stabiliser", "field temporal smoothing"};
  EXPECT_EQ(glorp.BuiltProgramNames(), expected);

  EXPECT_EQ(glorp.DeInitGL(), static_cast<FFUInt32>(FF_SUCCESS));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(glorp.BuiltProgramNames().empty());
}

}  // namespace
