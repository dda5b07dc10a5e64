// Build, run and release of the frame's steps, all from the one list.
#include "framework/FrameSteps.h"

#include <algorithm>

namespace fx {

FrameTextures FrameSteps::Textures(const FieldGroup& fields) const {
  FrameTextures textures;
  // The result holds addresses of the caller's fields and of this object's passes, so it must not
  // outlive either.
  textures.fields = &fields;
  textures.motion = setup.switches.motionAnalysis;
  textures.bodyInertia = bodyInertia.Field();
  textures.state = setup.state.enabled ? &state : nullptr;
  textures.pre = setup.pre.enabled ? &pre : nullptr;
  textures.statics = setup.statics.enabled ? &statics : nullptr;
  return textures;
}

std::vector<Pass*> FrameSteps::Passes() {
  std::vector<Pass*> passes;
  for (const Step& step : kFrameSteps) {
    Pass* pass = step.pass ? step.pass(*this) : nullptr;
    // The main pass has two entries in the list, its draw and its upscale. Without this check its
    // Init would queue the same build twice.
    if (pass && std::find(passes.begin(), passes.end(), pass) == passes.end())
      passes.push_back(pass);
  }
  return passes;
}

bool FrameSteps::Init() {
  BuildQueue queue;
  for (Pass* pass : Passes()) pass->Init(queue);
  return queue.Run();
}

void FrameSteps::Run(FrameRun& run) {
  // The stabiliser and motion steps come before the list's clock update and so read the interval
  // left by the previous frame; physics and the scene read the updated one.
  for (const Step& step : kFrameSteps) {
    if (step.timingSlot >= 0) PassTimerBegin(step.timingSlot);
    step.run(*this, run);
  }
}

void FrameSteps::Release() {
  for (Pass* pass : Passes()) pass->Release();
}

}  // namespace fx
