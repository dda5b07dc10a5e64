// The tile map of a frame and the tiled draws of the main pass and the
// pre-pass. Most of a keyed picture is far from the performer, where both
// passes give a constant; instead of running them there (a software
// rasteriser runs every pixel's whole program whatever its branches do),
// their quads are cut into tiles and the tiles that cannot be reached by the
// performer get the constant.
#include "framework/TileMapPass.h"

#include <algorithm>

#include "framework/LookConstants.h"
#include "framework/TargetSizes.h"
#include "fxshaders.h"

namespace fx {

namespace {

// A limit a little below the stated one: a filtered read is a weighted mean of
// the texels it touches and can round a hair above their largest value.
float Below(float limit) { return limit > 1.0f ? limit : limit * 0.999f; }

void UploadLimits(GLint location, const TileLimits& l) {
  glUniform4f(location, Below(l.alpha), Below(l.smallBlur), Below(l.largeBlur), Below(l.hang));
}

}  // namespace

void TileMapPass::ReleaseTargets() {
  tileStatsTarget.Release();
  tileMap.Release();
}

void TileMapPass::Run(FrameContext& frame, const FieldGroup& fields, const TileRules* rules) {
  frame.tiled = false;
  // "Full Frame" reaches every pixel; the motion reveal and Studio 3D
  // finishing stages give something else than the constant where the effect
  // is empty.
  if (!tiling || frame.params.scope == Scope::FullFrame || frame.reveal || switches.brand ||
      (switches.studio3D && frame.params.studio3D > 0.001f))
    return;
  if (!rules) return;
  tileRules = *rules;
  if (!builder.FirstUse(tileStats, fxglsl::tile_stats) ||
      !builder.FirstUse(tileLive, fxglsl::tile_live) ||
      !builder.FirstUse(tileFill, fxglsl::tile_fill, fxglsl::tile_vertex))
    return;
  const TileGeometry tiles = TilesFor(frame.working);
  const Size grid = tiles.grid;
  if (tileMap.Width() != grid.width || tileMap.Height() != grid.height) {
    if (!tileStatsTarget.Make(grid.width, grid.height, GL_RGBA32F) ||
        !tileMap.Make(grid.width, grid.height, GL_RGBA8)) {
      tileStatsTarget.Release();
      tileMap.Release();
      return;
    }
  }
  tileUV[0] = tiles.uv[0];
  tileUV[1] = tiles.uv[1];
  {
    PassScope pass(tileStatsTarget, tileStats.Id());
    pass.textures.Bind(0, frame.frameInput, tileStats["inputTexture"]);
    pass.textures.Bind(1, fields.mask.Current().Texture(), tileStats["maskField"]);
    glUniform2f(tileStats["maxUV"], frame.maxUV[0], frame.maxUV[1]);
    glUniform2f(tileStats["tileUV"], tileUV[0], tileUV[1]);
    frame.Quad().Draw();
  }
  {
    // The generic inertia moves every read of the main pass by up to
    // FX_INERTIA_SHIFT uv per unit of Inertia.
    const float shift = switches.genericInertia
                            ? library::kInertiaShift.value * frame.params.inertia
                            : 0.0f;
    const TileReach reach = MainTileReach(tiles, shift, tileRules.hangReach);
    PassScope pass(tileMap, tileLive.Id());
    pass.textures.Bind(0, tileStatsTarget.Texture(), tileLive["tileStats"]);
    const TileLimits main = LimitsForMask(tileRules.main, frame.maskMode);
    const TileLimits preLimits = LimitsForMask(tileRules.pre, frame.maskMode);
    UploadLimits(tileLive["mainLimits"], main);
    UploadLimits(tileLive["preLimits"], preLimits);
    glUniform2f(tileLive["faintBlur"], Below(main.faintBlur), Below(preLimits.faintBlur));
    glUniform2i(tileLive["mainReach"], reach.x, reach.y);
    glUniform1i(tileLive["hang"], reach.hang);
    // A read of the pre-pass filters the texels within one of it; the body
    // that reads it is antialiased over a pixel of the main pass.
    const Size preSize = PrePassSize(frame.working, pre);
    const float slack = 1.0f / static_cast<float>(std::max(preSize.height, 1)) +
                        1.0f / static_cast<float>(std::max(frame.working.height, 1));
    const TileSpan preSpan = PreTileSpan(tiles, tileRules.preRead, slack);
    glUniform2i(tileLive["preSpanX"], preSpan.x0, preSpan.x1);
    glUniform2i(tileLive["preSpanY"], preSpan.y0, preSpan.y1);
    frame.Quad().Draw();
  }
  frame.tiled = true;
}

void TileMapPass::DrawTiles(const FrameContext& frame, const UniformTable& u,
                            TextureUnits& textures, int mode, int channel) const {
  textures.Bind(units::kTiles, tileMap.Texture(), u);
  glUniform1i(u["fxTileMode"], mode);
  glUniform1i(u["fxTileChannel"], channel);
  glUniform2f(u["fxTileUV"], tileUV[0], tileUV[1]);
  frame.Quad().DrawInstanced(tileMap.Width() * tileMap.Height());
}

void TileMapPass::DrawWhole(const UniformTable& u) { glUniform1i(u["fxTileMode"], 0); }

}  // namespace fx
