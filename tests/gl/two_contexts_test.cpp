// Two unshared GL contexts in one process, as a host with two output windows
// has: the kit's program cache and the shared target pool must hand each
// context only its own objects. Context B makes a few objects of every kind
// first, so the same object names mean different objects in A and B, and a
// name used in the wrong context shows as a GL error or a wrong picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "framework/TargetPool.h"
#include "tests/gl/EffectFixture.h"
#include "tools/hostlib/HeadlessGL.h"

namespace {

constexpr unsigned kW = 96, kH = 54;

// A lit disc on transparent black.
std::vector<uint8_t> Disc() {
  std::vector<uint8_t> px(size_t{kW} * kH * 4, 0);
  for (unsigned y = 0; y < kH; ++y)
    for (unsigned x = 0; x < kW; ++x) {
      const float d = std::hypot(x + 0.5f - kW * 0.5f, y + 0.5f - kH * 0.5f);
      if (d > 0.35f * kH) continue;
      uint8_t* p = &px[(size_t{y} * kW + x) * 4];
      p[0] = static_cast<uint8_t>(40 + x);
      p[1] = static_cast<uint8_t>(200 - 2 * y);
      p[2] = 90;
      p[3] = 255;
    }
  return px;
}

// What one context holds: its input, and per instance the effect and the
// host framebuffer it draws into.
struct Side {
  fxhost::HeadlessGL gl;
  fxhost::InputTexture input;
  std::vector<std::unique_ptr<Glorp>> effects;
  std::vector<std::unique_ptr<fxhost::HostFramebuffer>> outputs;

  void Add() {
    auto effect = std::make_unique<Glorp>();
    // Half render scale: the effect draws into a pooled working target.
    effect->FindParam("Render_Scale")->SetValue(3.0f);
    FFGLViewportStruct viewport{0, 0, kW, kH};
    EXPECT_EQ(effect->InitGL(&viewport), FF_SUCCESS);
    effects.push_back(std::move(effect));
    outputs.push_back(std::make_unique<fxhost::HostFramebuffer>());
    EXPECT_TRUE(outputs.back()->Create(kW, kH));
  }
  // One frame of every instance; their pictures.
  std::vector<std::vector<uint8_t>> Frame(double t) {
    EXPECT_TRUE(gl.MakeCurrent());
    std::vector<std::vector<uint8_t>> pictures;
    for (size_t i = 0; i < effects.size(); ++i) {
      if (!effects[i]) continue;
      EXPECT_EQ(gltest::RunHostFrame(*effects[i], &input, *outputs[i], t), FF_SUCCESS);
      pictures.push_back(outputs[i]->ReadPixels());
    }
    return pictures;
  }
  void Remove(size_t i) {
    EXPECT_TRUE(gl.MakeCurrent());
    effects[i]->DeInitGL();
    effects[i].reset();
    outputs[i]->Release();
  }
  // Every GL object of the side goes with its own context current.
  void Release() {
    EXPECT_TRUE(gl.MakeCurrent());
    for (size_t i = 0; i < effects.size(); ++i)
      if (effects[i]) Remove(i);
    input.Release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
};

TEST(TwoContexts, EachContextKeepsItsOwnProgramsAndPooledTargets) {
  setenv("FX_DEMO_CLOCK", "1", 0);
  Side a, b;
  std::string error;
  ASSERT_TRUE(a.gl.Create(&error)) << error;
  ASSERT_TRUE(b.gl.Create(&error)) << error;
  ASSERT_NE(a.gl.Context(), b.gl.Context());

  // B's names run ahead of A's.
  ASSERT_TRUE(b.gl.MakeCurrent());
  std::vector<GLuint> dummies(5);
  for (GLuint& p : dummies) p = glCreateProgram();
  GLuint textures[5], framebuffers[5], arrays[5], buffers[5];
  glGenTextures(5, textures);
  glGenFramebuffers(5, framebuffers);
  glGenVertexArrays(5, arrays);
  glGenBuffers(5, buffers);
  for (int i = 0; i < 5; ++i) {
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
    glBindVertexArray(arrays[i]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  const std::vector<uint8_t> pixels = Disc();
  for (Side* side : {&a, &b}) {
    ASSERT_TRUE(side->gl.MakeCurrent());
    ASSERT_TRUE(side->input.Upload(pixels.data(), kW, kH));
  }
  // One instance on A, two on B (they share B's program and pooled target).
  ASSERT_TRUE(a.gl.MakeCurrent());
  a.Add();
  ASSERT_TRUE(b.gl.MakeCurrent());
  b.Add();
  b.Add();
  EXPECT_NE(a.effects[0]->GetShader().GetGLID(), b.effects[0]->GetShader().GetGLID());
  EXPECT_EQ(b.effects[0]->GetShader().GetGLID(), b.effects[1]->GetShader().GetGLID());

  // Interleaved frames: every instance sees the same input at the same
  // times, so all draw the same picture.
  const double times[] = {1.0, 1.05, 1.1};
  for (double t : times) {
    SCOPED_TRACE(::testing::Message() << "t = " << t);
    const auto fromA = a.Frame(t);
    const auto fromB = b.Frame(t);
    ASSERT_EQ(fromA.size(), 1u);
    ASSERT_EQ(fromB.size(), 2u);
    EXPECT_EQ(fromB[0], fromA[0]);
    EXPECT_EQ(fromB[1], fromA[0]);
    int lit = 0;
    for (size_t i = 3; i < fromA[0].size(); i += 4) lit += fromA[0][i] > 0;
    EXPECT_GT(lit, 100) << "the effect drew nothing";
  }
  const auto working = [](const fx::FXBase& effect) {
    return fx::Inspect(effect).Steps().main.WorkingTarget().Target();
  };
  EXPECT_EQ(working(*b.effects[0]), working(*b.effects[1]));
  EXPECT_NE(working(*a.effects[0]), working(*b.effects[0]));
  EXPECT_EQ(fx::PoolEntryCount(), 2u);

  // A's instance goes; B's keep working (and keep agreeing with each other
  // and with a fresh instance on A, made after the other went).
  a.Remove(0);
  EXPECT_EQ(fx::PoolEntryCount(), 1u);
  ASSERT_TRUE(a.gl.MakeCurrent());
  a.Add();
  for (double t : {1.15, 1.2}) {
    SCOPED_TRACE(::testing::Message() << "t = " << t);
    const auto fromB = b.Frame(t);
    const auto fromA = a.Frame(t);
    ASSERT_EQ(fromB.size(), 2u);
    EXPECT_EQ(fromB[1], fromB[0]);
    ASSERT_EQ(fromA.size(), 1u);
    int lit = 0;
    for (size_t i = 3; i < fromB[0].size(); i += 4) lit += fromB[0][i] > 0;
    EXPECT_GT(lit, 100) << "B's instances drew nothing";
  }
  // Now B's go first, and A's instance still draws what it drew before.
  const auto before = a.Frame(1.25);
  b.Remove(0);
  b.Remove(1);
  EXPECT_EQ(fx::PoolEntryCount(), 1u);
  const auto after = a.Frame(1.25);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], before[0]);

  ASSERT_TRUE(b.gl.MakeCurrent());
  for (GLuint p : dummies) glDeleteProgram(p);
  glDeleteTextures(5, textures);
  glDeleteFramebuffers(5, framebuffers);
  glDeleteVertexArrays(5, arrays);
  glDeleteBuffers(5, buffers);
  b.Release();
  a.Release();
  EXPECT_EQ(fx::PoolEntryCount(), 0u);
}

}  // namespace
