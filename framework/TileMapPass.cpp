// The tile map of a frame and the tiled draws of the main pass and the
// pre-pass. Most of a keyed picture is far from the performer, where both
// passes give a constant; instead of running them there (a software
// rasteriser runs every pixel's whole program whatever its branches do),
// their quads are cut into tiles and the tiles that cannot be reached by the
// performer get the constant.
#include "framework/TileMapPass.h"

#include <algorithm>

#include "framework/LookConstants.h"
#include "fxshaders.h"

namespace fx {

namespace {

// The stage tiles read the host's whole input into one texel a tile: a
// software rasteriser gives a target that small to one thread. Read in 4 x 4
// parts a tile, the read is shared out like any other full-size pass.
constexpr int kStageSplit = 4;

// A limit a little below the stated one: a filtered read is a weighted mean of
// the texels it touches and can round a hair above their largest value.
float Below(float limit) { return limit > 1.0f ? limit : limit * 0.999f; }

void UploadLimits(GLint location, const TileLimits& l) {
  glUniform4f(location, Below(l.alpha), Below(l.smallBlur), Below(l.largeBlur), Below(l.hang));
}

}  // namespace

bool TileMapPass::AlphaGeometry::operator==(const AlphaGeometry& o) const {
  return grid == o.grid && tileUV[0] == o.tileUV[0] &&
         tileUV[1] == o.tileUV[1] && maxUV[0] == o.maxUV[0] && maxUV[1] == o.maxUV[1];
}

void TileMapPass::ReleaseTargets() {
  tileStatsTarget.Release();
  tileMap.Release();
  for (int i = 0; i < 2; ++i) {
    alphaTargets[i].Release();
    alphaOf[i] = 0;
  }
  stageFlags.Release();
  stageTiles.Release();
}

bool TileMapPass::RunStage(FrameContext& frame, const StabilisedPair& pair) {
  // Only results whose tile alpha was taken at this geometry tell where they
  // are 0; the tile alpha lies in the slot of its serial's parity.
  if (!tiling || !stageTiling || frame.reveal || frame.maskMode > 1.5f || pair.read == 0 ||
      pair.overwritten == 0)
    return false;
  const TileGeometry tiles = TilesFor(frame.working);
  AlphaGeometry now;
  now.grid = tiles.grid;
  now.tileUV[0] = tiles.uv[0];
  now.tileUV[1] = tiles.uv[1];
  now.maxUV[0] = frame.maxUV[0];
  now.maxUV[1] = frame.maxUV[1];
  const int read = static_cast<int>(pair.read & 1u);
  const int older = static_cast<int>(pair.overwritten & 1u);
  if (read == older || alphaOf[read] != pair.read || alphaOf[older] != pair.overwritten ||
      !(alphaGeometry[read] == now) || !(alphaGeometry[older] == now))
    return false;
  if (!builder.FirstUse(stage, fxglsl::stage_tiles) ||
      !builder.FirstUse(stageGrow, fxglsl::tile_grow))
    return false;
  // The tile map made the stage's targets with its own, at this grid.
  const Size grid = tiles.grid;
  if (stageTiles.Width() != grid.width || stageTiles.Height() != grid.height) return false;
  stageUV[0] = tiles.uv[0] * frame.maxUV[0];
  stageUV[1] = tiles.uv[1] * frame.maxUV[1];
  {
    PassScope pass(stageFlags, stage.Id());
    pass.textures.Bind(0, frame.hostInput, stage["inputTexture"]);
    pass.textures.Bind(1, alphaTargets[read].Texture(), stage["lastAlpha"]);
    pass.textures.Bind(2, alphaTargets[older].Texture(), stage["olderAlpha"]);
    glUniform2f(stage["tileUV"], stageUV[0], stageUV[1]);
    glUniform1i(stage["split"], kStageSplit);
    frame.Quad().Draw();
  }
  {
    // How far past a tile, in texels of the stabilised result, its readers
    // reach: the downsample's taps a quarter of a field texel either way
    // plus the filtered read's texel, the tile alpha two texels before the
    // tile and three after it (its footprint's spare texel and the gathers'
    // step); half a texel more for rounding.
    int fieldReach[2], alphaReach[2];
    for (int axis = 0; axis < 2; ++axis) {
      const float size = static_cast<float>(axis == 0 ? pair.size.width : pair.size.height);
      const int tilesAlong = axis == 0 ? grid.width : grid.height;
      const float tileTexels = stageUV[axis] * size;
      const float taps = 0.25f * frame.fieldTexel[axis] * frame.maxUV[axis] * size;
      fieldReach[axis] = std::min(TilesWithin(taps + 1.5f, tileTexels), tilesAlong);
      alphaReach[axis] = std::min(TilesWithin(3.5f, tileTexels), tilesAlong);
    }
    PassScope pass(stageTiles, stageGrow.Id());
    pass.textures.Bind(0, stageFlags.Texture(), stageGrow["stageTiles"]);
    glUniform1i(stageGrow["split"], kStageSplit);
    glUniform2i(stageGrow["fieldReach"], fieldReach[0], fieldReach[1]);
    glUniform2i(stageGrow["alphaReach"], alphaReach[0], alphaReach[1]);
    frame.Quad().Draw();
  }
  return true;
}

void TileMapPass::DrawStage(const FrameContext& frame, const UniformTable& u,
                            TextureUnits& textures) const {
  static const float kEdge[2] = {1.0f, 1.0f};
  DrawFlagged(frame, u, textures, stageTiles.Texture(),
              Size{stageTiles.Width(), stageTiles.Height()}, 1, 0, stageUV, kEdge);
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
      !builder.FirstUse(tileFill, fxglsl::tile_fill, fxglsl::tile_vertex) ||
      !builder.FirstUse(tileAlpha, fxglsl::tile_alpha, fxglsl::tile_vertex))
    return;
  const TileGeometry tiles = TilesFor(frame.working);
  const Size grid = tiles.grid;
  if (tileMap.Width() != grid.width || tileMap.Height() != grid.height) {
    // With the tile map, once: the tile alpha of two frames and the stage
    // tiles of the next frames' stabiliser.
    alphaOf[0] = alphaOf[1] = 0;
    if (!tileStatsTarget.Make(grid.width, grid.height, GL_RGBA32F) ||
        !alphaTargets[0].Make(2 * grid.width, 2 * grid.height, GL_RG32F) ||
        !alphaTargets[1].Make(2 * grid.width, 2 * grid.height, GL_RG32F) ||
        !stageFlags.Make(kStageSplit * grid.width, kStageSplit * grid.height, GL_RGBA8) ||
        !stageTiles.Make(grid.width, grid.height, GL_RGBA8) ||
        !tileMap.Make(grid.width, grid.height, GL_RGBA8)) {
      ReleaseTargets();
      return;
    }
  }
  tileUV[0] = tiles.uv[0];
  tileUV[1] = tiles.uv[1];
  {
    PassScope pass(tileStatsTarget, tileStats.Id());
    pass.textures.Bind(0, fields.mask.Current().Texture(), tileStats["maskField"]);
    glUniform2f(tileStats["tileUV"], tileUV[0], tileUV[1]);
    frame.Quad().Draw();
  }
  // The tile alpha goes in the slot of the stabilised result's parity, so
  // the previous frame's stays for the next frame's stage tiles.
  const int slot = static_cast<int>(frame.frameInputSerial & 1u);
  RenderTarget& alpha = alphaTargets[slot];
  alphaOf[slot] = 0;
  {
    PassScope pass(alpha, tileAlpha.Id());
    pass.textures.Bind(0, frame.frameInput, tileAlpha["inputTexture"]);
    glUniform2f(tileAlpha["maxUV"], frame.maxUV[0], frame.maxUV[1]);
    glUniform2f(tileAlpha["tileUV"], tileUV[0], tileUV[1]);
    glUniform2i(tileAlpha["grid"], grid.width, grid.height);
    if (frame.inputTiles) {
      // Where the input is 0 so is its tile alpha.
      static const GLfloat kNone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      glClearBufferfv(GL_COLOR, 0, kNone);
      const float cell[2] = {1.0f / static_cast<float>(grid.width),
                             1.0f / static_cast<float>(grid.height)};
      DrawFlagged(frame, tileAlpha.uniforms, pass.textures, frame.inputTiles, grid, 1, 2, cell);
    } else {
      DrawWhole(tileAlpha.uniforms);
      frame.Quad().Draw();
    }
  }
  if (frame.frameInputSerial != 0) {
    alphaOf[slot] = frame.frameInputSerial;
    AlphaGeometry& g = alphaGeometry[slot];
    g.grid = grid;
    g.tileUV[0] = tileUV[0];
    g.tileUV[1] = tileUV[1];
    g.maxUV[0] = frame.maxUV[0];
    g.maxUV[1] = frame.maxUV[1];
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
    pass.textures.Bind(1, alpha.Texture(), tileLive["tileAlpha"]);
    const TileLimits main = LimitsForMask(tileRules.main, frame.maskMode);
    const TileLimits preLimits = LimitsForMask(tileRules.pre, frame.maskMode);
    UploadLimits(tileLive["mainLimits"], main);
    UploadLimits(tileLive["preLimits"], preLimits);
    glUniform2f(tileLive["faintBlur"], Below(main.faintBlur), Below(preLimits.faintBlur));
    glUniform2i(tileLive["mainReach"], reach.x, reach.y);
    glUniform1i(tileLive["hang"], reach.hang);
    frame.Quad().Draw();
  }
  frame.tiled = true;
}

void TileMapPass::DrawTiles(const FrameContext& frame, const UniformTable& u,
                            TextureUnits& textures, int mode, int channel) const {
  DrawFlagged(frame, u, textures, tileMap.Texture(), Size{tileMap.Width(), tileMap.Height()}, mode,
              channel, tileUV);
}

void TileMapPass::DrawFlagged(const FrameContext& frame, const UniformTable& u,
                              TextureUnits& textures, GLuint flags, Size grid, int mode,
                              int channel, const float tileUV[2], const float* end) {
  textures.Bind(units::kTiles, flags, u);
  glUniform1i(u["fxTileMode"], mode);
  glUniform1i(u["fxTileChannel"], channel);
  glUniform2f(u["fxTileUV"], tileUV[0], tileUV[1]);
  if (end) glUniform2f(u["fxTileEnd"], end[0], end[1]);
  frame.Quad().DrawInstanced(grid.width * grid.height);
}

void TileMapPass::DrawWhole(const UniformTable& u) { glUniform1i(u["fxTileMode"], 0); }

}  // namespace fx
