// The motion field: frame-to-frame luma change at the field size, with a
// diffusing, fading trail.
#include "framework/analysis/Motion.h"

#include "framework/FrameClock.h"
#include "fxshaders.h"

namespace fx {

void MotionPass::Init(BuildQueue& queue) {
  if (switches.motionAnalysis)
    queue.Add(BuildSlot::Motion, [this] { return builder.Build(motion, fxglsl::motion); });
}

void MotionPass::Run(const FrameContext& frame, FieldGroup& fields, float interval) {
  if (!switches.motionAnalysis) return;
  PingPong& pair = fields.motion;
  {
    PassScope pass(pair.Next(), motion.shader.GetGLID());
    // The raw field holds this frame's luma at the motion's taps.
    pass.textures.Bind(0, fields.rawA.Texture(), motion["fieldTex"]);
    pass.textures.Bind(1, pair.Current().Texture(), motion["prevTex"]);
    glUniform2f(motion["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
    glUniform1f(motion["sens"], frame.params.motionSens);
    glUniform1f(motion["decay"], MotionDecay(frame.params.motionDecay, interval));
    glUniform1f(motion["warm"], pair.Warm());
    frame.Quad().Draw();
  }
  pair.Advance();
}

}  // namespace fx
