// Body physics: optical-flow velocity and a damped inertial spring per field
// texel, and for very large outputs the once-per-frame inertia low-pass.
#include <algorithm>
#include <array>

#include "framework/analysis/Physics.h"

#include "fxshaders.h"

namespace fx {

namespace {

constexpr int CeilTexels(float texels) {
  const int whole = static_cast<int>(texels);
  return static_cast<float>(whole) < texels ? whole + 1 : whole;
}

// The window's signal is the mask field's central differences, one texel
// apart (physics_signal.glsl).
constexpr float kGradientReach = 1.0f;
// A filtered read touches the texel past the point it reads.
constexpr float kFilterReach = 1.0f;

// Field texels per side of a tile the physics step may skip (whole blocks of
// the 4 x 4 pixels a software rasteriser shades together), and how many tiles
// around a flagged one the step must run: the farthest texel any of its reads
// depends on, through the window's signal or the averaged velocities.
constexpr int kFieldTile = 8;
constexpr float kWindowReach = physics_step::kWindowHalf.value *
                                   physics_step::kWindowSpacing.value +
                               kGradientReach + kFilterReach;
constexpr float kNeighbourReach = physics_step::kNeighbourRadius.value + kFilterReach;
constexpr int kStepReachTexels =
    CeilTexels(kWindowReach > kNeighbourReach ? kWindowReach : kNeighbourReach);
constexpr int kStepReachTiles = (kStepReachTexels + kFieldTile - 1) / kFieldTile;

}  // namespace

std::string PhysicsStepText() {
  return AfterVersion(fxglsl::physics, LookDefines(physics_step::kAll));
}

void PhysicsPass::Init(BuildQueue& queue) {
  queue.Add(BuildSlot::PhysicsStep, [this] {
    return builder.Build(physicsSignal, fxglsl::physics_signal) &&
           builder.Build(physics, PhysicsStepText());
  });
  if (switches.genericInertia)
    queue.Add(BuildSlot::InertiaLowpass,
              [this] { return builder.Build(inertiaLowpass, fxglsl::inertia_lowpass); });
}

void PhysicsPass::ReleaseTargets() {
  tileFlags.Release();
  for (RenderTarget& map : tileRuns) map.Release();
  ForgetRuns();
}

bool PhysicsPass::FlagTiles(const FrameContext& frame, const FieldGroup& fields, int* runs) {
  const PhysicsPairs& p = fields.physics;
  const Size grid{(frame.field.width + kFieldTile - 1) / kFieldTile,
                  (frame.field.height + kFieldTile - 1) / kFieldTile};
  if (tileFlags.Width() != grid.width || tileFlags.Height() != grid.height ||
      !tileRuns[2].Exists()) {
    bool made = tileFlags.Make(grid.width, grid.height, GL_RGBA8);
    for (RenderTarget& map : tileRuns)
      made = made && map.Make(grid.width, grid.height, GL_RGBA8);
    runsOf[0] = runsOf[1] = -1;
    if (!made) {
      tileFlags.Release();
      for (RenderTarget& map : tileRuns) map.Release();
      return false;
    }
  }
  {
    PassScope pass(tileFlags, physicsTiles.shader.GetGLID());
    pass.textures.Bind(0, fields.mask.Current().Texture(), physicsTiles["fieldTex"]);
    pass.textures.Bind(1, p.field[p.current].Texture(), physicsTiles["physTex"]);
    pass.textures.Bind(2, p.spring[p.current].Texture(), physicsTiles["physVTex"]);
    glUniform1i(physicsTiles["tileTexels"], kFieldTile);
    frame.Quad().Draw();
  }
  // The map neither physics target was last stepped with.
  *runs = 0;
  while (*runs == runsOf[0] || *runs == runsOf[1]) ++*runs;
  // Spread once per tile here, so the step's texels read one flag each.
  PassScope pass(tileRuns[*runs], physicsTileSpread.shader.GetGLID());
  static const GLfloat kNone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glClearBufferfv(GL_COLOR, 0, kNone);
  pass.textures.Bind(0, tileFlags.Texture(), physicsTileSpread["tiles"]);
  glUniform1i(physicsTileSpread["reach"], kStepReachTiles);
  frame.Quad().Draw();
  return true;
}

void PhysicsPass::Run(const FrameContext& frame, FieldGroup& fields, float interval) {
  PhysicsPairs& p = fields.physics;
  const float inertia = frame.params.inertia;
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
  const bool skip = skipping && builder.FirstUse(physicsTiles, fxglsl::physics_tiles) &&
                    builder.FirstUse(physicsTileSpread, fxglsl::physics_tiles_spread) &&
                    builder.FirstUse(physicsSkip, fxglsl::physics_skip,
                                     fxglsl::physics_skip_vertex) &&
                    FlagTiles(frame, fields, &runs);
  if (skip) {
    const RenderTarget& map = tileRuns[runs];
    const int before = runsOf[written];
    PassScope pass(both, next.Width(), next.Height(), physicsSkip.shader.GetGLID());
    pass.textures.Bind(0, map.Texture(), physicsSkip["tiles"]);
    pass.textures.Bind(1, tileRuns[before >= 0 ? before : runs].Texture(),
                       physicsSkip["before"]);
    glUniform1i(physicsSkip["beforeKnown"], before >= 0 ? 1 : 0);
    glUniform2f(physicsSkip["tileUV"],
                static_cast<float>(kFieldTile) / static_cast<float>(next.Width()),
                static_cast<float>(kFieldTile) / static_cast<float>(next.Height()));
    frame.Quad().DrawInstanced(map.Width() * map.Height());
  }
  runsOf[written] = skip ? runs : -1;
  // The signal the step's window reads, once per texel, then one draw that
  // writes the next spring state and physics field. Neither is put under
  // conditional rendering on a query of the spread: a host's own occlusion
  // query or conditional rendering may be active around the frame, and GL
  // allows one of each at a time.
  {
    PassScope pass(p.signal, physicsSignal.Id());
    pass.textures.Bind(0, fields.mask.Current().Texture(), physicsSignal["fieldTex"]);
    pass.textures.Bind(1, p.spring[p.current].Texture(), physicsSignal["physVTex"]);
    glUniform2f(physicsSignal["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
    glUniform1f(physicsSignal["dt"], interval);
    glUniform1i(physicsSignal["pad"], PhysicsPairs::kSignalPad);
    frame.Quad().Draw();
  }
  {
    PassScope pass(both, next.Width(), next.Height(), physics.Id());
    pass.textures.Bind(0, fields.mask.Current().Texture(), physics["fieldTex"]);
    pass.textures.Bind(1, p.field[p.current].Texture(), physics["physTex"]);
    pass.textures.Bind(2, p.spring[p.current].Texture(), physics["physVTex"]);
    // Without the skip, every texel runs: a texel's tile is never below 0.
    if (skip) pass.textures.Bind(3, tileRuns[runs].Texture(), physics["tiles"]);
    pass.textures.Bind(4, p.signal.Texture(), physics["signalTex"]);
    const std::array<float, 4> signalUV =
        PhysicsPairs::SignalUV(p.signal.Width(), p.signal.Height());
    glUniform4f(physics["signalUV"], signalUV[0], signalUV[1], signalUV[2], signalUV[3]);
    glUniform2f(physics["tilesAcross"], skip ? static_cast<float>(next.Width()) / kFieldTile : 0.0f,
                skip ? static_cast<float>(next.Height()) / kFieldTile : 0.0f);
    glUniform2f(physics["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
    glUniform1f(physics["dt"], interval);
    glUniform1f(physics["warm"], p.Warm());
    glUniform1f(physics["inertia"], inertia);
    frame.Quad().Draw();
  }
  p.Advance();

  if (frame.largeOutput && inertia > 0.0f && fields.inertia.Exists()) {
    PassScope pass(fields.inertia, inertiaLowpass.shader.GetGLID());
    pass.textures.Bind(0, p.field[p.current].Texture(), inertiaLowpass["physTex"]);
    glUniform1f(inertiaLowpass["aspYX"], static_cast<float>(frame.viewport[3]) /
                                             static_cast<float>(std::max(frame.viewport[2], 1)));
    frame.Quad().Draw();
  }
}

}  // namespace fx
