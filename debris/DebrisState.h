// What the debris system keeps per instance: its programs, the scene target
// the effect is drawn into, 96 pieces in four ping-pong state textures, the
// atlas of their pictures, the tile map that tells the render which pieces
// each block of the output can see, and the clocks that survive switching
// debris off.
#pragma once
#include <cstdint>

#include "debris/DebrisMaterials.h"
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
  // The render, one program per shape (DebrisShapeText).
  PassProgram render[kDebrisShapeCount] = {
      {"debris render: blob", {}, {}},     {"debris render: polygon", {}, {}},
      {"debris render: leaf", {}, {}},     {"debris render: droplet", {}, {}},
      {"debris render: cloud", {}, {}},    {"debris render: light point", {}, {}},
      {"debris render: spark", {}, {}},    {"debris render: grain", {}, {}},
      {"debris render: pixel", {}, {}}};
  PassProgram tiles{"debris tiles", {}, {}};
  bool buildFailed = false;

  // Whether every program is built.
  bool Built() const {
    for (const PassProgram& p : render)
      if (!p.Ready()) return false;
    return simulation.Ready() && atlasProgram.Ready() && tiles.Ready();
  }
  // Whether any program is built.
  bool AnyBuilt() const {
    for (const PassProgram& p : render)
      if (p.Ready()) return true;
    return simulation.Ready() || atlasProgram.Ready() || tiles.Ready();
  }  // all are tried together, once until clean-up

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
    tiles.Release();
    simulation.failed = atlasProgram.failed = tiles.failed = false;
    for (PassProgram& p : render) {
      p.Release();
      p.failed = false;
    }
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
