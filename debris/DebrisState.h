// What the debris system keeps per instance: its programs, the scene target
// the effect is drawn into, 96 pieces in four ping-pong state textures, the
// atlas of their pictures, the tile map that tells the render which pieces
// each block of the output can see and the composite which draw covers the
// block, and the clocks that survive switching debris off.
#pragma once
#include <cstdint>

#include "debris/DebrisMaterials.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"
#include "framework/TargetPool.h"

namespace fx {

struct DebrisState {
  // The programs are `owner`'s, released with it.
  explicit DebrisState(Pass& owner)
      : simulation(owner, "debris simulation"),
        atlasProgram(owner, "debris atlas"),
        render{{owner, "debris render: blob"},     {owner, "debris render: polygon"},
               {owner, "debris render: leaf"},     {owner, "debris render: droplet"},
               {owner, "debris render: cloud"},    {owner, "debris render: light point"},
               {owner, "debris render: spark"},    {owner, "debris render: grain"},
               {owner, "debris render: pixel"}},
        tiles(owner, "debris tiles"),
        blocks(owner, "debris blocks"),
        sceneTilesProgram(owner, "debris scene tiles"),
        copy(owner, "debris copy"),
        fill(owner, "debris fill") {}

  static constexpr int kPieces = 96;
  static constexpr int kAtlasWidth = 384;
  static constexpr int kAtlasHeight = 256;
  // The most output pixels per side of a block of the tile map: the output
  // is cut into ceil(side / kTile) equal blocks per side.
  static constexpr int kTile = 16;

  Pass::Program simulation;
  Pass::Program atlasProgram;
  // The render, one program per shape (DebrisShapeText).
  Pass::Program render[kDebrisShapeCount];
  Pass::Program tiles;
  // Which draw of the composite covers each block, and the two that are not
  // the render: the effect copied, transparent black.
  Pass::Program blocks;
  Pass::Program sceneTilesProgram;
  Pass::Program copy;
  Pass::Program fill;

  PoolHandle scene;  // the effect of this frame, W' x H'
  RenderTarget state[4][2];
  RenderTarget atlas;  // drawn over in place: only the tiles of pieces born this frame
  // Per block of the output, the pieces that can touch it, and which draw of
  // the composite covers it (r render, g copy, b transparent); sized from
  // the host viewport.
  RenderTarget tileMap;
  RenderTarget blockKinds;
  // Per tile of the main pass's tile map, the tiles of the scene to clear
  // and those its reads keep (debris_scene_tiles.glsl).
  RenderTarget sceneTiles;
  bool stateMade = false;
  int current = 0;  // the state index: current buffer of every pair

  // Kept across frames, across switching debris off and on, and across Clean.
  uint32_t frameCounter = 0;
  float time = 0.0f;

  // Releases the targets and the scene target; the clocks stay.
  void Release() {
    scene.Release();
    for (auto& pair : state)
      for (RenderTarget& t : pair) t.Release();
    atlas.Release();
    tileMap.Release();
    blockKinds.Release();
    sceneTiles.Release();
    stateMade = false;
  }
};

}  // namespace fx
