// Instances on one context share programs with identical texts.
#include <gtest/gtest.h>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "ffgl/FFGLShader.h"
#include "tools/hostlib/HeadlessGL.h"

namespace {

TEST(ProgramCache, InstancesShareTheMainProgramUntilTheLastOneGoes) {
  // Declared before the effects, so it is destroyed after them and the context outlives both.
  fxhost::HeadlessGL gl;
  std::string error;
  ASSERT_TRUE(gl.Create(&error)) << error;
  FFGLViewportStruct viewport{0, 0, 64, 48};
  Glorp a, b;
  ASSERT_EQ(a.InitGL(&viewport), FF_SUCCESS);
  ASSERT_EQ(b.InitGL(&viewport), FF_SUCCESS);

  const GLuint program = a.GetShader().GetGLID();
  ASSERT_NE(program, 0u);
  EXPECT_EQ(b.GetShader().GetGLID(), program);
  EXPECT_EQ(ffglex::ProgramCacheRefCount(program), 2);
  EXPECT_EQ(fx::Inspect(a).BuiltProgramNames(), fx::Inspect(b).BuiltProgramNames());

  a.DeInitGL();
  EXPECT_EQ(ffglex::ProgramCacheRefCount(program), 1);
  EXPECT_TRUE(glIsProgram(program));
  b.DeInitGL();
  EXPECT_EQ(ffglex::ProgramCacheRefCount(program), 0);
  // GL keeps a deleted program alive while it is current, so this also requires that the program
  // is no longer bound.
  EXPECT_FALSE(glIsProgram(program));
  // Releasing twice finds nothing left to release.
  b.DeInitGL();
  // Deleting a program name that GL no longer knows raises GL_INVALID_VALUE, which would show up
  // here.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
