// Body physics: optical-flow velocity and a damped inertial spring per field
// texel, and for very large outputs the once-per-frame inertia low-pass.
#include <algorithm>
#include <array>

#include "framework/FXBase.h"
#include "fxshaders.h"

namespace fx {

namespace {
// Field texels per side of a tile the physics step may skip (whole blocks of
// the 4 x 4 pixels a software rasteriser shades together), and how many tiles
// around a flagged one the step must run: its reads lie at most 5 texels from
// the texel it writes (the window's 3 and the gradient's 1, filtered).
constexpr int kFieldTile = 8;
constexpr int kStepReachTexels = 5;
constexpr int kStepReachTiles = (kStepReachTexels + kFieldTile - 1) / kFieldTile;
}  // namespace

bool FXBase::FlagPhysicsTiles(const FrameContext& frame, int* runs) {
  const PhysicsPairs& p = fields.physics;
  const Size grid{(frame.field.width + kFieldTile - 1) / kFieldTile,
                  (frame.field.height + kFieldTile - 1) / kFieldTile};
  if (physicsTileFlags.Width() != grid.width || physicsTileFlags.Height() != grid.height ||
      !physicsTileRuns[2].Exists()) {
    bool made = physicsTileFlags.Make(grid.width, grid.height, GL_RGBA8);
    for (RenderTarget& map : physicsTileRuns)
      made = made && map.Make(grid.width, grid.height, GL_RGBA8);
    physicsRunsOf[0] = physicsRunsOf[1] = -1;
    if (!made) {
      physicsTileFlags.Release();
      for (RenderTarget& map : physicsTileRuns) map.Release();
      return false;
    }
  }
  {
    PassScope pass(physicsTileFlags, physicsTiles.shader.GetGLID());
    pass.textures.Bind(0, fields.mask.Current().Texture(), physicsTiles["fieldTex"]);
    pass.textures.Bind(1, p.field[p.current].Texture(), physicsTiles["physTex"]);
    pass.textures.Bind(2, p.spring[p.current].Texture(), physicsTiles["physVTex"]);
    glUniform1i(physicsTiles["tileTexels"], kFieldTile);
    GetQuad().Draw();
  }
  // The map neither physics target was last stepped with.
  *runs = 0;
  while (*runs == physicsRunsOf[0] || *runs == physicsRunsOf[1]) ++*runs;
  // Spread once per tile here, so the step's texels read one flag each, and
  // count on the way whether the step runs anywhere at all.
  if (!physicsAnyRuns) physicsAnyRuns = ffglex::MakeQuery();
  if (!physicsAnyRuns) return false;
  PassScope pass(physicsTileRuns[*runs], physicsTileSpread.shader.GetGLID());
  static const GLfloat kNone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glClearBufferfv(GL_COLOR, 0, kNone);
  pass.textures.Bind(0, physicsTileFlags.Texture(), physicsTileSpread["tiles"]);
  glUniform1i(physicsTileSpread["reach"], kStepReachTiles);
  glBeginQuery(GL_ANY_SAMPLES_PASSED, physicsAnyRuns.Get());
  GetQuad().Draw();
  glEndQuery(GL_ANY_SAMPLES_PASSED);
  return true;
}

void FXBase::RunPhysics(const FrameContext& frame) {
  PhysicsPairs& p = fields.physics;
  const float inertia = ParamValue("Inertia", 1.0f);
  const int written = p.current ^ 1;
  const RenderTarget& next = p.field[written];
  const GLuint both = p.both[written].Get();
  // Far from the body everything the step reads is zero, and so is what it
  // writes. The step, still one quad over the whole field, discards its
  // fragments on those tiles before reading anything, so every texel it does
  // run computes exactly what it would without the skip; the tiles it leaves
  // get zeros from a draw of their own, where the targets may hold anything
  // else (they ran the last time these targets were written, or that is not
  // known). No depth or stencil buffer is involved, so nothing the host
  // leaves set can change which texels run.
  int runs = -1;
  const bool skip = physicsSkipping && EnsureFirstUse(physicsTiles, fxglsl::physics_tiles) &&
                    EnsureFirstUse(physicsTileSpread, fxglsl::physics_tiles_spread) &&
                    EnsureFirstUse(physicsSkip, fxglsl::physics_skip, fxglsl::physics_skip_vertex) &&
                    FlagPhysicsTiles(frame, &runs);
  if (skip) {
    const RenderTarget& map = physicsTileRuns[runs];
    const int before = physicsRunsOf[written];
    PassScope pass(both, next.Width(), next.Height(), physicsSkip.shader.GetGLID());
    pass.textures.Bind(0, map.Texture(), physicsSkip["tiles"]);
    pass.textures.Bind(1, physicsTileRuns[before >= 0 ? before : runs].Texture(),
                       physicsSkip["before"]);
    glUniform1i(physicsSkip["beforeKnown"], before >= 0 ? 1 : 0);
    glUniform2f(physicsSkip["tileUV"],
                static_cast<float>(kFieldTile) / static_cast<float>(next.Width()),
                static_cast<float>(kFieldTile) / static_cast<float>(next.Height()));
    GetQuad().DrawInstanced(map.Width() * map.Height());
  }
  physicsRunsOf[written] = skip ? runs : -1;
  // The signal the step's window reads, once per texel, then one draw that
  // writes the next spring state and physics field; with the skip, both only
  // when the step runs on some tile (the GPU decides, nothing is read back).
  if (skip) glBeginConditionalRender(physicsAnyRuns.Get(), GL_QUERY_WAIT);
  {
    PassScope pass(p.signal, physicsSignal.Id());
    pass.textures.Bind(0, fields.mask.Current().Texture(), physicsSignal["fieldTex"]);
    pass.textures.Bind(1, p.spring[p.current].Texture(), physicsSignal["physVTex"]);
    glUniform2f(physicsSignal["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
    glUniform1f(physicsSignal["dt"], frameInterval.interval);
    glUniform1i(physicsSignal["pad"], PhysicsPairs::kSignalPad);
    GetQuad().Draw();
  }
  {
    PassScope pass(both, next.Width(), next.Height(), physics.Id());
    pass.textures.Bind(0, fields.mask.Current().Texture(), physics["fieldTex"]);
    pass.textures.Bind(1, p.field[p.current].Texture(), physics["physTex"]);
    pass.textures.Bind(2, p.spring[p.current].Texture(), physics["physVTex"]);
    // Without the skip, every texel runs: a texel's tile is never below 0.
    if (skip) pass.textures.Bind(3, physicsTileRuns[runs].Texture(), physics["tiles"]);
    pass.textures.Bind(4, p.signal.Texture(), physics["signalTex"]);
    const std::array<float, 4> signalUV =
        PhysicsPairs::SignalUV(p.signal.Width(), p.signal.Height());
    glUniform4f(physics["signalUV"], signalUV[0], signalUV[1], signalUV[2], signalUV[3]);
    glUniform2f(physics["tilesAcross"], skip ? static_cast<float>(next.Width()) / kFieldTile : 0.0f,
                skip ? static_cast<float>(next.Height()) / kFieldTile : 0.0f);
    glUniform2f(physics["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
    glUniform1f(physics["dt"], frameInterval.interval);
    glUniform1f(physics["warm"], p.Warm());
    glUniform1f(physics["inertia"], inertia);
    GetQuad().Draw();
  }
  if (skip) glEndConditionalRender();
  p.Advance();

  if (frame.largeOutput && inertia > 0.0f && fields.inertia.Exists()) {
    PassScope pass(fields.inertia, inertiaLowpass.shader.GetGLID());
    pass.textures.Bind(0, p.field[p.current].Texture(), inertiaLowpass["physTex"]);
    glUniform1f(inertiaLowpass["aspYX"], static_cast<float>(frame.viewport[3]) /
                                             static_cast<float>(std::max(frame.viewport[2], 1)));
    GetQuad().Draw();
  }
}

void FXBase::RunBodyInertia(const FrameContext& frame) {
  BodyInertiaTargets& b = fields.bodyInertia;
  const PhysicsPairs& p = fields.physics;
  {
    PassScope pass(b.blocks, bodyInertiaReduce.Id());
    pass.textures.Bind(0, p.field[p.current].Texture(), bodyInertiaReduce["physTex"]);
    pass.textures.Bind(1, fields.mask.Current().Texture(), bodyInertiaReduce["fieldTex"]);
    glUniform1i(bodyInertiaReduce["block"], BodyInertiaTargets::kBlock);
    GetQuad().Draw();
  }
  // Along x one unit of uv is width / height picture heights.
  const float aspect = static_cast<float>(frame.viewport[2]) /
                       static_cast<float>(std::max(frame.viewport[3], 1));
  const float block = static_cast<float>(BodyInertiaTargets::kBlock);
  const struct {
    const RenderTarget& source;
    const RenderTarget& target;
    int across;
    float blockHeights;
    float uvHeights;
  } blurs[2] = {
      {b.blocks, b.across, 1, block * frame.fieldTexel[0] * aspect, aspect},
      {b.across, b.body, 0, block * frame.fieldTexel[1], 1.0f},
  };
  for (const auto& blur : blurs) {
    PassScope pass(blur.target, bodyInertiaBlur.Id());
    pass.textures.Bind(0, blur.source.Texture(), bodyInertiaBlur["src"]);
    glUniform1i(bodyInertiaBlur["across"], blur.across);
    glUniform1f(bodyInertiaBlur["blockHeights"], blur.blockHeights);
    glUniform1f(bodyInertiaBlur["uvHeights"], blur.uvHeights);
    glUniform1f(bodyInertiaBlur["sigma"], BodyInertiaTargets::kSigma);
    GetQuad().Draw();
  }
}

}  // namespace fx
