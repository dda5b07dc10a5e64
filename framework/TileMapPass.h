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

class TileMapPass : public Pass {
 public:
  TileMapPass(PassRegistry& registry, const FrameworkSwitches& effectSwitches,
              const PreSettings& preSettings)
      : Pass(registry), switches(effectSwitches), pre(preSettings) {}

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

  // Off: every pixel of the main pass and the pre-pass is drawn, for
  // comparisons. On by default.
  void SetTiling(bool on) { tiling = on; }
  // Per tile: r the main pass draws, g the pre-pass draws.
  const RenderTarget& Map() const { return tileMap; }
  const TileRules& Rules() const { return tileRules; }
  // Clears the tiles the main pass leaves out, in the framebuffer bound now.
  const PassProgram& Fill() const { return tileFill; }

 private:
  void ReleaseTargets() override;

  const FrameworkSwitches& switches;
  const PreSettings& pre;
  Program tileStats{*this, "tile statistics"};
  Program tileLive{*this, "tile map"};
  Program tileFill{*this, "tile fill"};
  RenderTarget tileStatsTarget;  // per tile: rgb the mask field's largest values, a the input's
  RenderTarget tileMap;          // per tile: r the main pass draws, g the pre-pass draws
  TileRules tileRules;           // this frame's, when FrameContext::tiled
  float tileUV[2] = {1.0f, 1.0f};  // one tile in uv
  bool tiling = true;              // the tile map is used when the rules allow
};

}  // namespace fx
