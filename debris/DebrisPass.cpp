// The debris passes of a frame: readiness, four simulation draws, the atlas
// update, the tile map and the composite of the pieces with the effect into
// the host's framebuffer: the render where the tile map lists a piece, the
// effect copied where it can be non-zero, transparent black elsewhere.
#include <algorithm>
#include <cmath>

#include "debris/DebrisPass.h"

#include "debris/DebrisMaterials.h"
#include "framework/FrameClock.h"
#include "framework/TileMap.h"
#include "fxshaders.h"

namespace fx {

namespace {

constexpr const char* kStateSamplers[4] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};

// The channels of the block kinds (debris_blocks.glsl) and the unit the
// composite's draws read them on (the render's samplers take 0 to 6).
constexpr int kBlockPieces = 0, kBlockEffect = 1, kBlockEmpty = 2;
constexpr GLuint kBlockKindsUnit = 7;
// The unit of the scene reads' tile map (every program's others lie below).
constexpr GLuint kSceneTilesUnit = 8;

// Whether a block and the texel around it, `span` uv, touches at most the
// four tiles of `tile` uv a side that the blocks pass looks at.
bool BlockSpansFewTiles(float span, float tile) { return tile > 0.0f && span / tile < 2.99f; }

}  // namespace

std::unique_ptr<ScenePass> MakeScenePass(PassRegistry& registry, const EffectSetup& setup) {
  return std::make_unique<DebrisPass>(registry, setup);
}

std::vector<const char*> DebrisPass::MaterialNames() const {
  return std::vector<const char*>(std::begin(kDebrisMaterialNames),
                                  std::end(kDebrisMaterialNames));
}

bool DebrisPass::Prepare(const FrameContext& frame, const SceneInputs& in) {
  debrisRow = DebrisMaterialRow(frame.params.material, setup.autoMaterial);
  return debrisRow >= 0 && frame.params.debris > 0.001f && Ready(frame);
}

bool DebrisPass::Ready(const FrameContext& frame) {
  DebrisState& d = debris;
  if (!ProgramsReady()) {
    // All or none, tried once until clean-up: a half-built set is released.
    if (AnyProgramFailed()) return false;
    const std::string render = WithSceneReads(WithFloor(fxglsl::debris_render));
    bool built = builder.FirstUse(d.simulation, WithSceneReads(WithFloor(fxglsl::debris_sim))) &&
                 builder.FirstUse(d.atlasProgram, WithSceneReads(fxglsl::debris_atlas),
                                  fxglsl::debris_atlas_vertex);
    for (int shape = 0; shape < kDebrisShapeCount && built; ++shape)
      built = builder.FirstUse(d.render[shape], DebrisBlocksText(DebrisShapeText(render, shape)),
                               fxglsl::tile_vertex);
    built = built && builder.FirstUse(d.tiles, DebrisTilesText(render)) &&
            builder.FirstUse(d.blocks, fxglsl::debris_blocks) &&
            builder.FirstUse(d.sceneTilesProgram, fxglsl::debris_scene_tiles) &&
            builder.FirstUse(d.copy, WithSceneReads(fxglsl::debris_copy), fxglsl::tile_vertex) &&
            builder.FirstUse(d.fill, fxglsl::tile_fill, fxglsl::tile_vertex);
    if (!built) {
      ReleasePrograms();
      return false;
    }
  }
  if (!d.scene.Acquire(frame.working.width, frame.working.height)) return false;
  if (!d.stateMade) {
    bool made = true;
    for (auto& pair : d.state)
      for (RenderTarget& t : pair) made = made && t.Make(DebrisState::kPieces, 1, GL_RGBA32F);
    made = made && d.atlas.Make(DebrisState::kAtlasWidth, DebrisState::kAtlasHeight, GL_RGBA8);
    if (!made) {
      for (auto& pair : d.state)
        for (RenderTarget& t : pair) t.Release();
      d.atlas.Release();
      return false;
    }
    // Every piece starts dead.
    for (auto& pair : d.state)
      for (RenderTarget& t : pair) t.Clear();
    d.atlas.Clear();
    d.stateMade = true;
  }
  const Size blocks = DebrisTileCount(frame.HostViewport(), DebrisState::kTile);
  if (d.tileMap.Width() != blocks.width || d.tileMap.Height() != blocks.height ||
      !d.blockKinds.Exists()) {
    if (!d.tileMap.Make(blocks.width, blocks.height, GL_RGBA32F) ||
        !d.blockKinds.Make(blocks.width, blocks.height, GL_RGBA8))
      return false;
  }
  const Size grid = TilesFor(frame.working).grid;
  if (frame.tiled && (d.sceneTiles.Width() != grid.width || d.sceneTiles.Height() != grid.height)) {
    if (!d.sceneTiles.Make(grid.width, grid.height, GL_RGBA8)) return false;
  }
  return true;
}

void DebrisPass::Run(const FrameContext& frame, const SceneInputs& in) {
  const FieldGroup& fields = in.fields;
  DebrisState& d = debris;
  const DebrisMaterial& m = kDebrisMaterials[debrisRow];
  const RenderTarget& scene = *d.scene.Target();
  const float aspect = frame.working.height < 1
                           ? 1.7778f
                           : static_cast<float>(frame.working.width) /
                                 static_cast<float>(frame.working.height);
  const float dt = in.interval;
  d.time = AdvanceDebrisTime(d.time, dt);
  ++d.frameCounter;
  const float seed = DebrisSeed(d.frameCounter);
  const int cur = d.current, next = d.current ^ 1;

  // The scene holds the main pass's tiles and, around them, whatever it held:
  // the two rings of tiles around them are cleared, and the programs' reads
  // of the scene leave out the rest (debris_scene.glsl).
  const TileGeometry sceneGeometry = TilesFor(frame.working);
  const bool sceneTiled = frame.tiled && in.tiles.Map().Exists();
  // Tiles in one uv of the scene: the reads' test of the tile they lie in.
  const float tilesPerU = sceneTiled ? 1.0f / sceneGeometry.uv[0] : 0.0f;
  const float tilesPerV = sceneTiled ? 1.0f / sceneGeometry.uv[1] : 0.0f;
  if (sceneTiled) {
    {
      const PassProgram& st = d.sceneTilesProgram;
      PassScope pass(d.sceneTiles, st.Id());
      pass.textures.Bind(0, in.tiles.Map().Texture(), st["mainTiles"]);
      frame.Quad().Draw();
    }
    const PassProgram& f = d.fill;
    PassScope pass(scene, f.Id());
    pass.textures.Bind(kBlockKindsUnit, d.sceneTiles.Texture(), f["fxTiles"]);
    glUniform4f(f["fillColour"], 0.0f, 0.0f, 0.0f, 0.0f);
    glUniform1i(f["fxTileMode"], 1);
    glUniform1i(f["fxTileChannel"], 0);
    glUniform2f(f["fxTileUV"], sceneGeometry.uv[0], sceneGeometry.uv[1]);
    glUniform2f(f["maxUV"], 1.0f, 1.0f);
    frame.Quad().DrawInstanced(d.sceneTiles.Width() * d.sceneTiles.Height());
  }
  const auto bindSceneReads = [&](const PassProgram& p, TextureUnits& textures) {
    textures.Bind(kSceneTilesUnit, sceneTiled ? d.sceneTiles.Texture() : 0, p["sceneTiles"]);
    glUniform2f(p["sceneTilesPerUV"], tilesPerU, tilesPerV);
  };

  // Simulation: four draws, one per state texture, all from the same inputs.
  const PassProgram& sim = d.simulation;
  for (int stage = 0; stage < 4; ++stage) {
    PassScope pass(d.state[stage][next], sim.Id());
    bindSceneReads(sim, pass.textures);
    pass.textures.Bind(0, scene.Texture(), sim["fxTex"]);
    pass.textures.Bind(1, d.state[0][cur].Texture(), sim["s0Tex"]);
    pass.textures.Bind(2, d.state[1][cur].Texture(), sim["s1Tex"]);
    pass.textures.Bind(3, d.state[2][cur].Texture(), sim["s2Tex"]);
    pass.textures.Bind(4, fields.physics.field[fields.physics.current].Texture(), sim["physTex"]);
    pass.textures.Bind(5, fields.mask.Current().Texture(), sim["fieldTex"]);
    pass.textures.Bind(6,
                       setup.switches.motionAnalysis ? fields.motion.Current().Texture()
                                               : fields.mask.Current().Texture(),
                       sim["motionTex"]);
    pass.textures.Bind(7, d.state[3][cur].Texture(), sim["s3Tex"]);
    glUniform1f(sim["dt"], dt);
    glUniform1f(sim["amount"], frame.params.debris);
    glUniform1f(sim["inertia"], frame.params.inertia);
    glUniform1f(sim["seed"], seed);
    glUniform1f(sim["stage"], static_cast<float>(stage));
    glUniform1f(sim["aspect"], aspect);
    glUniform1f(sim["useMotion"], setup.switches.motionAnalysis ? 1.0f : 0.0f);
    glUniform1f(sim["mG"], m.mG);
    glUniform1f(sim["mTau"], m.mTau);
    glUniform1f(sim["mInherit"], m.mInherit);
    glUniform1f(sim["mPop"], m.mPop);
    glUniform1f(sim["mSpin"], m.mSpin);
    glUniform1f(sim["mLife"], m.mLife);
    glUniform1f(sim["mSizeMin"], m.mSizeMin);
    glUniform1f(sim["mSizeMax"], m.mSizeMax);
    glUniform1f(sim["mSpawn"], m.mSpawn);
    glUniform1f(sim["mDrip"], m.mDrip);
    glUniform1f(sim["mTurb"], m.mTurb);
    glUniform1f(sim["mSizeBy"], m.mSizeBy);
    glUniform1f(sim["mRest"], m.mRest);
    glUniform1f(sim["mFric"], m.mFric);
    glUniform1f(sim["mCollide"], m.mCollide * frame.params.collide);
    glUniform1f(sim["mFloor"], frame.params.ground);
    frame.Quad().Draw();
  }

  // Atlas: the tiles of the pieces born this frame, one instance a piece;
  // the others keep their pictures.
  {
    const PassProgram& at = d.atlasProgram;
    PassScope pass(d.atlas, at.Id());
    pass.textures.Bind(0, scene.Texture(), at["fxTex"]);
    bindSceneReads(at, pass.textures);
    pass.textures.Bind(1, d.state[0][next].Texture(), at["s0Tex"]);
    pass.textures.Bind(2, d.state[2][next].Texture(), at["s2Tex"]);
    glUniform1f(at["aspect"], aspect);
    frame.Quad().DrawInstanced(DebrisState::kPieces);
  }
  d.current = next;

  // Tile map: per block of the output, the pieces whose reach meets it.
  const Size viewport = frame.HostViewport();
  const float tilesX = static_cast<float>(d.tileMap.Width());
  const float tilesY = static_cast<float>(d.tileMap.Height());
  {
    const PassProgram& tp = d.tiles;
    PassScope pass(d.tileMap, tp.Id());
    pass.textures.Bind(0, d.state[0][d.current].Texture(), tp["s0Tex"]);
    pass.textures.Bind(1, d.state[2][d.current].Texture(), tp["s2Tex"]);
    pass.textures.Bind(2, d.state[3][d.current].Texture(), tp["s3Tex"]);
    pass.textures.Bind(3, d.state[1][d.current].Texture(), tp["s1Tex"]);
    glUniform1f(tp["lastDt"], dt);
    glUniform1f(tp["aspect"], aspect);
    glUniform1f(tp["mStretch"], m.mStretch);
    glUniform1f(tp["mExpand"], m.mExpand);
    glUniform1f(tp["mFlutA"], m.mFlutA);
    glUniform1f(tp["mFlutW"], m.mFlutW);
    glUniform1f(tp["mQuant"], m.mQuant);
    glUniform1f(tp["mTwinkle"], m.mTwinkle);
    glUniform1i(tp["mShape"], m.mShape);
    glUniform2f(tp["tileCount"], tilesX, tilesY);
    glUniform2f(tp["pixelUV"], 1.0f / static_cast<float>(std::max(viewport.width, 1)),
                1.0f / static_cast<float>(std::max(viewport.height, 1)));
    frame.Quad().Draw();
  }

  // Blocks: which of the three draws below covers each.
  {
    const PassProgram& bp = d.blocks;
    const TileGeometry& sceneTiles = sceneGeometry;
    const float texelU = 1.0f / static_cast<float>(std::max(frame.working.width, 1));
    const float texelV = 1.0f / static_cast<float>(std::max(frame.working.height, 1));
    const bool tiled = frame.tiled && in.tiles.Map().Exists() &&
                       BlockSpansFewTiles(1.0f / tilesX + 2.0f * texelU, sceneTiles.uv[0]) &&
                       BlockSpansFewTiles(1.0f / tilesY + 2.0f * texelV, sceneTiles.uv[1]);
    PassScope pass(d.blockKinds, bp.Id());
    pass.textures.Bind(0, d.tileMap.Texture(), bp["tileTex"]);
    pass.textures.Bind(1, tiled ? in.tiles.Map().Texture() : 0, bp["mainTiles"]);
    glUniform2f(bp["tileCount"], tilesX, tilesY);
    glUniform2f(bp["sceneTileUV"], sceneTiles.uv[0], sceneTiles.uv[1]);
    glUniform2f(bp["sceneTexelUV"], texelU, texelV);
    glUniform1f(bp["sceneTiled"], tiled ? 1.0f : 0.0f);
    frame.Quad().Draw();
  }

  // The composite, into the framebuffer bound on entry at the host viewport:
  // each block once, by the draw its kind names.
  const GLsizei blockCount = d.blockKinds.Width() * d.blockKinds.Height();
  const auto drawBlocks = [&](const PassProgram& p, TextureUnits& textures, int kind) {
    textures.Bind(kBlockKindsUnit, d.blockKinds.Texture(), p["fxTiles"]);
    glUniform1i(p["fxTileMode"], 1);
    glUniform1i(p["fxTileChannel"], kind);
    glUniform2f(p["fxTileUV"], 1.0f / tilesX, 1.0f / tilesY);
    glUniform2f(p["maxUV"], 1.0f, 1.0f);
    frame.Quad().DrawInstanced(blockCount);
  };
  {
    const PassProgram& f = d.fill;
    ffglex::ScopedShaderBinding useProgram(f.Id());
    TextureUnits textures;
    glUniform4f(f["fillColour"], 0.0f, 0.0f, 0.0f, 0.0f);
    drawBlocks(f, textures, kBlockEmpty);
  }
  {
    const PassProgram& c = d.copy;
    ffglex::ScopedShaderBinding useProgram(c.Id());
    TextureUnits textures;
    textures.Bind(0, scene.Texture(), c["fxTex"]);
    bindSceneReads(c, textures);
    drawBlocks(c, textures, kBlockEffect);
  }
  const PassProgram& r = d.render[m.mShape];
  ffglex::ScopedShaderBinding useProgram(r.Id());
  TextureUnits textures;
  textures.Bind(0, scene.Texture(), r["fxTex"]);
  textures.Bind(1, d.atlas.Texture(), r["atlasTex"]);
  bindSceneReads(r, textures);
  for (int s = 0; s < 4; ++s)
    textures.Bind(static_cast<GLuint>(2 + s), d.state[s][d.current].Texture(),
                  r[kStateSamplers[s]]);
  textures.Bind(6, d.tileMap.Texture(), r["tileTex"]);
  glUniform2f(r["tileCount"], tilesX, tilesY);
  glUniform1f(r["lastDt"], dt);
  glUniform1f(r["aspect"], aspect);
  glUniform1f(r["ptime"], d.time);
  glUniform1f(r["mLife"], m.mLife);
  glUniform1f(r["mStretch"], m.mStretch);
  glUniform1f(r["mExpand"], m.mExpand);
  glUniform1f(r["mTwinkle"], m.mTwinkle);
  glUniform1f(r["mAdditive"], m.mAdditive);
  glUniform1f(r["mQuant"], m.mQuant);
  glUniform1f(r["mFlutA"], m.mFlutA);
  glUniform1f(r["mFlutW"], m.mFlutW);
  drawBlocks(r, textures, kBlockPieces);
}

}  // namespace fx
