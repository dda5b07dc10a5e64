// The static layer of effects that call EnableStatic: the effect's static
// text drawn into a target of the working size only when that size changes
// (and after a clean-up), never on a steady frame. What it holds depends only
// on the pixel's place and the working aspect, so one drawing serves every
// frame of that size; the main pass reads it as staticTex (staticAt).
#pragma once
#include <cstdint>
#include <string>

#include "framework/FrameContext.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"
#include "framework/Settings.h"

namespace fx {

class StaticPass : public KitPass {
 public:
  // Two values in [0, 1] a pixel, 16 bits each.
  static constexpr GLenum kFormat = GL_RG16;

  StaticPass(PassRegistry& registry, const StaticSettings& settings, const std::string& staticText)
      : KitPass(registry, "static layer"), statics(settings), text(staticText) {}

  void Init(BuildQueue& queue) override {
    Queue(queue, BuildSlot::Unlisted, statics.enabled, text);
  }
  // Draws the layer when the target is missing or not of the working size.
  void Run(const FrameContext& frame, const ffglqs::Plugin& plugin);
  const RenderTarget& Target() const { return target; }
  // Drawings of the layer since the instance was made (tests).
  uint64_t Drawings() const { return drawings; }

 private:
  void ReleaseTargets() override;

  const StaticSettings& statics;
  const std::string& text;
  RenderTarget target;
  uint64_t drawings = 0;
};

}  // namespace fx
