// What the debris system keeps per instance: its programs, the scene target
// the effect is drawn into, 96 pieces in four ping-pong state textures, the
// atlas of their pictures, the tile map that tells the render which pieces
// each block of the output can see, and the clocks that survive switching
// debris off.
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
  // The most output pixels per side of a block of the tile map: the output
  // is cut into ceil(side / kTile) equal blocks per side.
  static constexpr int kTile = 16;

  PassProgram simulation{"debris simulation", {}, {}};
  PassProgram atlasProgram{"debris atlas", {}, {}};
  PassProgram render{"debris render", {}, {}};
  PassProgram tiles{"debris tiles", {}, {}};
  bool buildFailed = false;  // all are tried together, once until clean-up

  PoolHandle scene;  // the effect of this frame, W' x H'
  RenderTarget state[4][2];
  RenderTarget atlas[2];
  // Per block of the output, the pieces that can touch it; sized from the
  // host viewport.
  RenderTarget tileMap;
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
    tiles.Release();
    simulation.failed = atlasProgram.failed = render.failed = tiles.failed = false;
    buildFailed = false;
    scene.Release();
    for (auto& pair : state)
      for (RenderTarget& t : pair) t.Release();
    for (RenderTarget& t : atlas) t.Release();
    tileMap.Release();
    stateMade = false;
  }
};

}  // namespace fx
