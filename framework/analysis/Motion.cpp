// The motion field: frame-to-frame luma change at the field size, with a
// diffusing, fading trail.
#include "framework/FXBase.h"

namespace fx {

void FXBase::RunMotion(const FrameContext& frame) {
  PingPong& pair = fields.motion;
  {
    PassScope pass(pair.Next(), motion.shader.GetGLID());
    pass.textures.Bind(0, frame.frameInput, motion["inputTexture"]);
    pass.textures.Bind(1, pair.Current().Texture(), motion["prevTex"]);
    glUniform2f(motion["maxUV"], frame.maxUV[0], frame.maxUV[1]);
    glUniform2f(motion["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
    glUniform1f(motion["sens"], ParamValue("Motion_Sens", 0.6f));
    glUniform1f(motion["decay"],
                MotionDecay(ParamValue("Motion_Decay", 0.92f), frameInterval.interval));
    glUniform1f(motion["warm"], pair.Warm());
    GetQuad().Draw();
  }
  pair.Advance();
}

}  // namespace fx
