// What an effect adds to the frame the framework runs for it: the hooks the
// main pass and the analysis call, and the rules of where its programs draw
// nothing. The passes are handed these, never the effect itself.
#pragma once
#include "ffgl/FFGLLoader.h"
#include "framework/FrameParams.h"
#include "framework/TileMap.h"

namespace fx {

class EffectHooks {
 public:
  virtual ~EffectHooks() = default;
  // Just before and just after the main draw.
  virtual void BeforeDraw() = 0;
  virtual void AfterDraw() = 0;
  // After the analysis passes, before the history, pre-pass and state.
  virtual void AfterAnalysis() = 0;
  // Around the main draw, with the brand switch on.
  virtual void BindBrand(GLuint program) = 0;
  virtual void UnbindBrand() = 0;
  // When the main pass and pre-pass pixels are empty: true and the rules for
  // a frame of `params`, or false to draw every pixel.
  virtual bool GetTileRules(const FrameParams& params, TileRules* rules) const = 0;
};

}  // namespace fx
