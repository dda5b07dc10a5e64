#include "framework/FrameTextures.h"

#include "framework/PrePass.h"
#include "framework/StatePass.h"

namespace fx {

void BindFrameworkTextures(const FrameContext& frame, const FrameTextures& from,
                           const UniformTable& u, TextureUnits& textures, bool withState,
                           bool withPre) {
  const FieldGroup& fields = *from.fields;
  glUniform2f(u["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
  textures.Bind(1, fields.mask.Current().Texture(), u["maskField"]);
  glUniform1f(u["beatClock"], frame.beatClock);
  if (from.motion) textures.Bind(3, fields.motion.Current().Texture(), u["motionField"]);
  textures.Bind(5, fields.physics.field[fields.physics.current].Texture(), u["physField"]);
  if (from.bodyInertia)
    textures.Bind(7, fields.bodyInertia.body.Texture(), u["bodyInertiaField"]);
  if (withState && from.state && from.state->Targets().Current().Exists()) {
    const RenderTarget& s = from.state->Targets().Current();
    textures.Bind(8, s.Texture(), u["stateTex"]);
    glUniform2f(u["stateTexel"], 1.0f / static_cast<float>(s.Width()),
                1.0f / static_cast<float>(s.Height()));
    glUniform1f(u["stateDt"], from.state->Interval());
  }
  if (withPre && from.pre && from.pre->Target().Exists()) {
    const RenderTarget& preTarget = from.pre->Target();
    textures.Bind(4, preTarget.Texture(), u["preTex"]);
    glUniform2f(u["preTexel"], 1.0f / static_cast<float>(preTarget.Width()),
                1.0f / static_cast<float>(preTarget.Height()));
  }
}

}  // namespace fx
