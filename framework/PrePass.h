// The pre-pass of effects that call EnablePre: the effect's pre text drawn
// once per frame into a smaller target the main pass reads.
#pragma once
#include <string>

#include "framework/FrameContext.h"
#include "framework/FrameTextures.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"
#include "framework/Settings.h"

namespace fx {

class TileMapPass;

class PrePass : public KitPass {
 public:
  PrePass(PassRegistry& registry, const PreSettings& settings, const std::string& preText)
      : KitPass(registry, "pre"), pre(settings), text(preText) {}

  void Init(BuildQueue& queue) override { Queue(queue, BuildSlot::Pre, pre.enabled, text); }
  void Run(const FrameContext& frame, const FrameTextures& from, const TileMapPass& tiles,
           const ffglqs::Plugin& plugin);
  // Its own size is the recorded size (0 x 0 when absent).
  const RenderTarget& Target() const { return preTarget; }

 private:
  void ReleaseTargets() override;

  const PreSettings& pre;
  const std::string& text;
  RenderTarget preTarget;
};

}  // namespace fx
