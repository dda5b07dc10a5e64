// What the debris system keeps per instance: its programs, the scene target
// the effect is drawn into, 96 pieces in four ping-pong state textures, the
// atlas of their pictures, and the clocks that survive switching debris off.
#pragma once
#include <cstdint>

#include "framework/PassProgram.h"
#include "framework/RenderTarget.h"
#include "framework/TargetPool.h"

namespace fx {

struct DebrisState {
  static constexpr int kPieces = 96;
  static constexpr int kAtlasWidth = 384;
  static constexpr int kAtlasHeight = 256;

  PassProgram simulation{"debris simulation", {}, {}};
  PassProgram atlasProgram{"debris atlas", {}, {}};
  PassProgram render{"debris render", {}, {}};
  bool buildFailed = false;  // all three are tried together, once until clean-up

  PoolHandle scene;  // the effect of this frame, W' x H'
  RenderTarget state[4][2];
  RenderTarget atlas[2];
  bool stateMade = false;
  int current = 0;  // the state index: current buffer of every pair

  // Kept across frames, across switching debris off and on, and across Clean.
  uint32_t frameCounter = 0;
  float time = 0.0f;

  // Releases programs, targets and the scene target; the clocks stay.
  void Release() {
    simulation.Release();
    atlasProgram.Release();
    render.Release();
    simulation.failed = atlasProgram.failed = render.failed = false;
    buildFailed = false;
    scene.Release();
    for (auto& pair : state)
      for (RenderTarget& t : pair) t.Release();
    for (RenderTarget& t : atlas) t.Release();
    stateMade = false;
  }
};

}  // namespace fx
