// Drives an effect object the way the kit's host side does, on a headless
// llvmpipe context, and fails the test on any GL error or any change to the
// host's GL state that a frame leaves behind.
#pragma once
#include <gtest/gtest.h>

#include "framework/FXBase.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/TexelGrid.h"

namespace gltest {

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // One host frame: the host's framebuffer bound with its viewport, then the
  // kit's frame call. Returns the frame's status; records faults.
  FFUInt32 Frame(fx::FXBase& effect, const fxhost::InputTexture* input,
                 fxhost::HostFramebuffer& fb, double time);

  fxhost::HeadlessGL gl;
};

// EffectTest::Frame for fixtures that bring their own current context.
FFUInt32 RunHostFrame(fx::FXBase& effect, const fxhost::InputTexture* input,
                      fxhost::HostFramebuffer& fb, double time);

// Read-back fields: RGBA floats, rows bottom-up.
using Texel = fxhost::Texel;
using TexelGrid = fxhost::TexelGrid;

// Reads a render target; the bindings it needs on the way are put back.
TexelGrid ReadTarget(const fx::RenderTarget& target);

}  // namespace gltest
