// The tile map of a frame and the tiled draws of the main pass and the
// pre-pass: the tiles the performer cannot reach get the passes' constant
// instead of their programs.
#pragma once
#include "framework/FieldGroup.h"
#include "framework/FrameContext.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"
#include "framework/Settings.h"
#include "framework/TileMap.h"

namespace fx {

// The stabiliser's pair as the stage tiles see it: its size and which results
// (serials, 0 for none known) the one it reads and the one it overwrites hold.
struct StabilisedPair {
  Size size;
  uint64_t read = 0;
  uint64_t overwritten = 0;
};

class TileMapPass : public Pass {
 public:
  TileMapPass(PassRegistry& registry, const FrameworkSwitches& effectSwitches)
      : Pass(registry), switches(effectSwitches) {}

  // Sets frame.tiled when this frame's main pass and pre-pass draw in tiles:
  // `rules` are the effect's of where its programs draw nothing this frame,
  // null when they draw every pixel.
  void Run(FrameContext& frame, const FieldGroup& fields, const TileRules* rules);
  // Draws the bound program (its uniforms `u`) over the tiles whose flag in
  // `channel` is set (mode 1) or clear (mode 2).
  void DrawTiles(const FrameContext& frame, const UniformTable& u, TextureUnits& textures,
                 int mode, int channel) const;
  // Sets the kit programs' vertex stage to draw the whole quad.
  static void DrawWhole(const UniformTable& u);
  // Draws the bound program over the tiles of `flags` (a texel a tile) whose
  // flag in `channel` is set (mode 1) or clear (mode 2), each tile `tileUV`
  // of the target; `end`, when given, is where the last column and row end.
  static void DrawFlagged(const FrameContext& frame, const UniformTable& u, TextureUnits& textures,
                          GLuint flags, Size grid, int mode, int channel, const float tileUV[2],
                          const float* end = nullptr);

  // Before the stabiliser draws: the tiles where its result can be non-zero
  // this frame, from the host's input and the tile alpha of the pair's two
  // results. False when that is not known (the stabiliser draws whole).
  bool RunStage(FrameContext& frame, const StabilisedPair& pair);
  // Draws the bound program over the stage's tiles of a target laid out like
  // the host's input.
  void DrawStage(const FrameContext& frame, const UniformTable& u, TextureUnits& textures) const;
  // Per tile: r the stabiliser draws, g the mask downsample, b the tile alpha.
  const RenderTarget& Stage() const { return stageTiles; }

  // Off: every pixel of the main pass and the pre-pass is drawn, for
  // comparisons. On by default.
  void SetTiling(bool on) { tiling = on; }
  // Off: the stabiliser, the mask downsample and the tile alpha read and draw
  // every pixel, for comparisons. On by default.
  void SetStageTiles(bool on) { stageTiling = on; }
  // Per tile: r the main pass draws, g the pre-pass draws.
  const RenderTarget& Map() const { return tileMap; }
  const TileRules& Rules() const { return tileRules; }
  // Clears the tiles the main pass leaves out, in the framebuffer bound now.
  const PassProgram& Fill() const { return tileFill; }

 private:
  void ReleaseTargets() override;

  const FrameworkSwitches& switches;
  Program tileStats{*this, "tile statistics"};
  Program tileLive{*this, "tile map"};
  Program tileFill{*this, "tile fill"};
  Program tileAlpha{*this, "tile alpha"};
  Program stage{*this, "stage tiles"};
  Program stageGrow{*this, "stage tile reach"};
  RenderTarget tileStatsTarget;  // per tile: rgb the mask field's largest values
  RenderTarget tileMap;          // per tile: r the main pass draws, g the pre-pass draws
  // The tile alpha of the last two frames (2 x 2 texels a tile: r the input's
  // largest alpha, g with the last column and row to the texture's edges), and
  // which stabilised result each describes (0: none; a result's serial also
  // names its target and size) at which tiles.
  struct AlphaGeometry {
    Size grid;
    float tileUV[2] = {0.0f, 0.0f};
    float maxUV[2] = {0.0f, 0.0f};
    bool operator==(const AlphaGeometry& o) const;
  };
  RenderTarget alphaTargets[2];
  uint64_t alphaOf[2] = {0, 0};
  AlphaGeometry alphaGeometry[2];
  RenderTarget stageFlags;       // per part of a tile: r the stabiliser draws
  RenderTarget stageTiles;       // r the same, g and b grown by its readers' reach
  float stageUV[2] = {1.0f, 1.0f};  // one tile in the host input's uv
  TileRules tileRules;           // this frame's, when FrameContext::tiled
  float tileUV[2] = {1.0f, 1.0f};  // one tile in uv
  bool tiling = true;              // the tile map is used when the rules allow
  bool stageTiling = true;         // the stage tiles are used when known
};

}  // namespace fx
