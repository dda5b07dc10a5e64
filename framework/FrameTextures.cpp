/*
 * Hands the effect's own programs the textures and numbers that earlier steps made this frame,
 * each through the program's uniform table. Optional sources may be null or have no target yet,
 * and both cases are skipped without touching their uniforms. The program has to be in use before
 * the call, because glUniform writes to the current program.
 */
#include "framework/FrameTextures.h"

#include "framework/PrePass.h"
#include "framework/StatePass.h"
#include "framework/StaticPass.h"

namespace fx {

void BindFrameworkTextures(const FrameContext& frame, const FrameTextures& from,
                           const UniformTable& u, TextureUnits& textures, bool withState,
                           bool withPre) {
  // Unlike the optional sources, fields is dereferenced unchecked and must be set.
  const FieldGroup& fields = *from.fields;
  glUniform2f(u["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
  textures.Bind(units::kMaskField, fields.mask.Current().Texture(), u);
  glUniform1f(u["beatClock"], frame.beatClock);
  if (from.motion) textures.Bind(units::kMotionField, fields.motion.Current().Texture(), u);
  textures.Bind(units::kPhysField, fields.physics.field[fields.physics.current].Texture(), u);
  if (from.bodyInertia) textures.Bind(units::kBodyInertia, from.bodyInertia->Texture(), u);
  if (from.statics && from.statics->Target().Exists())
    textures.Bind(units::kStatic, from.statics->Target().Texture(), u);
  if (withState && from.state && from.state->Targets().Current().Exists()) {
    const RenderTarget& s = from.state->Targets().Current();
    textures.Bind(units::kState, s.Texture(), u);
    glUniform2f(u["stateTexel"], 1.0f / static_cast<float>(s.Width()),
                1.0f / static_cast<float>(s.Height()));
    glUniform1f(u["stateDt"], from.state->Interval());
  }
  // A pass drawing into the pre-pass target must give withPre as false, since GL leaves sampling a
  // texture while rendering to it undefined.
  if (withPre && from.pre && from.pre->Target().Exists()) {
    const RenderTarget& preTarget = from.pre->Target();
    textures.Bind(units::kPre, preTarget.Texture(), u);
    glUniform2f(u["preTexel"], 1.0f / static_cast<float>(preTarget.Width()),
                1.0f / static_cast<float>(preTarget.Height()));
  }
}

}  // namespace fx
