// Values computed once at the start of a frame and read by every step.
#pragma once
#include <cstdint>

#include "ffgl/FFGLLoader.h"
#include "ffgl/FFGLScreenQuad.h"
#include "framework/FrameParams.h"
#include "framework/Size.h"

namespace fx {

struct FrameContext {
  FrameParams params;                // read once, before any step
  const ffglex::FFGLScreenQuad* quad = nullptr;  // the kit's quad every pass draws
  GLint viewport[4] = {0, 0, 0, 0};  // the host's, restored after every step
  Size field;                        // 480 x field height
  float renderScale = 1.0f;
  Size working;                      // W' x H'
  float maxUV[2] = {1.0f, 1.0f};
  float fieldTexel[2] = {1.0f, 1.0f};
  GLuint hostInput = 0;              // the host's input texture
  Size hostInputHardware;            // its allocated size
  GLuint frameInput = 0;             // what every pass reads as its input
  uint64_t frameInputSerial = 0;     // which stabilised result it is (0: the host's input)
  // Set: per tile of TilesFor(working), where frameInput can be non-zero (r),
  // grown by the mask downsample's reach (g) and the tile alpha's (b).
  GLuint inputTiles = 0;
  float maskMode = 0.0f;
  bool largeOutput = false;
  bool reveal = false;
  bool tiled = false;                // the tile map holds this frame's tiles
  float beatClock = 0.0f;
  float retention = 0.0f;            // k of the stabilisers, from last frame's interval
  double hostTime = 0.0;

  Size HostViewport() const { return Size{viewport[2], viewport[3]}; }
  // Puts the host's viewport back after a step that set its own.
  void RestoreViewport() const { glViewport(viewport[0], viewport[1], viewport[2], viewport[3]); }
  const ffglex::FFGLScreenQuad& Quad() const { return *quad; }
};

}  // namespace fx
