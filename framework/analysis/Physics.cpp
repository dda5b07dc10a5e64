// Body physics: optical-flow velocity and a damped inertial spring per field
// texel, and for very large outputs the once-per-frame inertia low-pass.
#include <algorithm>

#include "framework/FXBase.h"
#include "fxshaders.h"

namespace fx {

namespace {
// Field texels per side of a tile the physics step may skip (whole blocks of
// the 4 x 4 pixels a software rasteriser shades together), and how many tiles
// around a flagged one the step must run: its reads lie at most 5 texels from
// the texel it writes (the window's 3 and the gradient's 1, filtered).
constexpr int kFieldTile = 4;
constexpr int kStepReachTexels = 5;
constexpr int kStepReachTiles = (kStepReachTexels + kFieldTile - 1) / kFieldTile;
}  // namespace

bool FXBase::FlagPhysicsTiles(const FrameContext& frame) {
  const PhysicsPairs& p = fields.physics;
  const Size grid{(frame.field.width + kFieldTile - 1) / kFieldTile,
                  (frame.field.height + kFieldTile - 1) / kFieldTile};
  if (physicsTileFlags.Width() != grid.width || physicsTileFlags.Height() != grid.height ||
      !physicsTileRuns.Exists()) {
    if (!physicsTileFlags.Make(grid.width, grid.height, GL_RGBA8) ||
        !physicsTileRuns.Make(grid.width, grid.height, GL_RGBA8)) {
      physicsTileFlags.Release();
      physicsTileRuns.Release();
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
  // Spread once per tile here, so the step's texels read one flag each.
  PassScope pass(physicsTileRuns, physicsTileSpread.shader.GetGLID());
  pass.textures.Bind(0, physicsTileFlags.Texture(), physicsTileSpread["tiles"]);
  glUniform1i(physicsTileSpread["reach"], kStepReachTiles);
  GetQuad().Draw();
  return true;
}

void FXBase::RunPhysics(const FrameContext& frame) {
  PhysicsPairs& p = fields.physics;
  const float inertia = ParamValue("Inertia", 1.0f);
  const RenderTarget& next = p.field[p.current ^ 1];
  const GLuint both = p.both[p.current ^ 1].Get();
  // Far from the body everything the step reads is zero, and so is what it
  // writes. Those tiles get their zeros from a draw of their own, and the
  // step, still one quad over the whole field, discards its fragments there
  // before reading anything: every texel it does run computes exactly what
  // it would without the skip. No depth or stencil buffer is involved, so
  // nothing the host leaves set can change which texels run.
  const bool skip = physicsSkipping && EnsureFirstUse(physicsTiles, fxglsl::physics_tiles) &&
                    EnsureFirstUse(physicsTileSpread, fxglsl::physics_tiles_spread) &&
                    EnsureFirstUse(physicsSkip, fxglsl::physics_skip, fxglsl::physics_skip_vertex) &&
                    FlagPhysicsTiles(frame);
  if (skip) {
    PassScope pass(both, next.Width(), next.Height(), physicsSkip.shader.GetGLID());
    pass.textures.Bind(0, physicsTileRuns.Texture(), physicsSkip["tiles"]);
    glUniform2f(physicsSkip["tileUV"],
                static_cast<float>(kFieldTile) / static_cast<float>(next.Width()),
                static_cast<float>(kFieldTile) / static_cast<float>(next.Height()));
    GetQuad().DrawInstanced(physicsTileRuns.Width() * physicsTileRuns.Height());
  }
  // One draw writes the next spring state and physics field.
  {
    PassScope pass(both, next.Width(), next.Height(), physics.shader.GetGLID());
    pass.textures.Bind(0, fields.mask.Current().Texture(), physics["fieldTex"]);
    pass.textures.Bind(1, p.field[p.current].Texture(), physics["physTex"]);
    pass.textures.Bind(2, p.spring[p.current].Texture(), physics["physVTex"]);
    if (skip) pass.textures.Bind(3, physicsTileRuns.Texture(), physics["tiles"]);
    glUniform2f(physics["tilesAcross"], skip ? static_cast<float>(next.Width()) / kFieldTile : 0.0f,
                skip ? static_cast<float>(next.Height()) / kFieldTile : 0.0f);
    glUniform2f(physics["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
    glUniform1f(physics["dt"], frameInterval.interval);
    glUniform1f(physics["warm"], p.Warm());
    glUniform1f(physics["inertia"], inertia);
    GetQuad().Draw();
  }
  p.Advance();

  if (frame.largeOutput && inertia > 0.0f && fields.inertia.Exists()) {
    PassScope pass(fields.inertia, inertiaLowpass.shader.GetGLID());
    pass.textures.Bind(0, p.field[p.current].Texture(), inertiaLowpass["physTex"]);
    glUniform1f(inertiaLowpass["aspYX"], static_cast<float>(frame.viewport[3]) /
                                             static_cast<float>(std::max(frame.viewport[2], 1)));
    GetQuad().Draw();
  }
}

}  // namespace fx
