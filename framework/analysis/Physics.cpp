// Body physics: optical-flow velocity and a damped inertial spring per field
// texel, and for very large outputs the once-per-frame inertia low-pass.
#include <algorithm>

#include "framework/FXBase.h"

namespace fx {

void FXBase::RunPhysics(const FrameContext& frame) {
  PhysicsPairs& p = fields.physics;
  const float inertia = ParamValue("Inertia", 1.0f);
  // One draw writes the next spring state and physics field.
  {
    const RenderTarget& next = p.field[p.current ^ 1];
    PassScope pass(p.both[p.current ^ 1].Get(), next.Width(), next.Height(),
                   physics.shader.GetGLID());
    pass.textures.Bind(0, fields.mask.Current().Texture(), physics["fieldTex"]);
    pass.textures.Bind(1, p.field[p.current].Texture(), physics["physTex"]);
    pass.textures.Bind(2, p.spring[p.current].Texture(), physics["physVTex"]);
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
