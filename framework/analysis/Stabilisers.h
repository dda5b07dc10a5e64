// The full-resolution stage: the input stabiliser (alpha of the host's input
// smoothed over time) and, while the motion reveal is on, the motion-history
// pass that reads this and the previous stabilised frame.
#pragma once
#include <string>

#include "framework/FrameContext.h"
#include "framework/LookConstants.h"
#include "framework/Pass.h"
#include "framework/RenderTarget.h"

namespace fx {

// The reveal pair's store, declared once: its format, and the levels of one
// channel that the motion-history shader steps the trail by
// (FX_REVEAL_LEVELS). With 8 bits a slow decay rounds back to the level
// stored and the trail stays for ever; the shader also steps such levels
// down.
namespace reveal_store {
inline constexpr GLenum kFormat = GL_RG16;
inline constexpr LookConstant kLevels{"FX_REVEAL_LEVELS", 65535.0f};  // 2^16 - 1
inline constexpr LookConstant kAll[] = {kLevels};
}  // namespace reveal_store

// The motion-history program's text: the GLSL with the declaration above.
std::string MotionHistoryText();

class TileMapPass;

class StabiliserPass : public Pass {
 public:
  using Pass::Pass;

  void Init(BuildQueue& queue) override;
  // Points frame.frameInput at the stabilised input when the stage runs;
  // draws only the tiles where `tiles` finds the result can be non-zero.
  void Run(FrameContext& frame, float interval, TileMapPass& tiles);

  const PingPong& Stabilised() const { return stabilised; }
  const PingPong& Reveal() const { return reveal; }
  bool Active() const { return stageActive; }
  // The last frame's result was drawn only on the stage tiles.
  bool DrewTiles() const { return drewTiles; }

 private:
  void RunMotionHistory(const FrameContext& frame, float interval);
  void ReleaseTargets() override;

  Program stabiliser{*this, "input stabiliser"};
  Program motionHistory{*this, "motion history"};  // built on first use
  PingPong stabilised;  // the input with its alpha edge smoothed over time
  uint64_t serial[2] = {0, 0};  // which result each target holds (0: not one drawn)
  uint64_t drawn = 0;           // results drawn so far
  bool drewTiles = false;
  PingPong reveal;      // motion history at the stabilised input's size
  bool stageActive = false;    // the stage ran last frame
  bool revealInStage = false;  // and ran the motion-history pass
};

}  // namespace fx
