// The effect base of the family: common parameters, program assembly and
// build, and the fixed frame pipeline. An effect only configures it in its
// constructor.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/PerfLog.h"
#include "ffgl/ffglqsPlugin.h"
#include "framework/EffectHooks.h"
#include "framework/FieldGroup.h"
#include "framework/FrameSteps.h"
#include "framework/Pass.h"
#include "framework/Settings.h"

namespace fx {

class FXBase : public ffglqs::Effect, public EffectHooks {
 public:
  FXBase();
  ~FXBase() override;

  // Facilities an effect may switch on before SetupEffect.
  void EnablePre(float scale, double pixelBudget);
  void SetPreFixedSize(int width, int height);
  void EnableState(float scale, int iterations);
  void EnableHistory(int frameCount, float scale, float interval);
  // The effect reads the displacement the body carries as one piece
  // (bodyInertiaD, bodyInertiaP): the body inertia pass runs for it, and the
  // generic inertia does not move it again.
  void EnableBodyInertia();
  // The effect's static layer: `source` defines vec2 fxStatic(vec2 uv), two
  // values in [0, 1] that depend only on uv and the working aspect (never on
  // time, parameters or the input). It is drawn once per working size and
  // read in the main pass with staticAt(uv).
  void EnableStatic(std::string_view source);

  // Appends the common parameters and assembles the program texts. Runs once,
  // in the effect's constructor, after the effect's own parameters.
  void SetupEffect(std::string_view source, int studio3D, int autoMaterial, int maskKind);

  FFUInt32 Init() override;
  FFUInt32 Render(ProcessOpenGLStruct* pGL) override;
  void Clean() override;

  // Hooks an effect may override; empty here.
  void BeforeDraw() override;
  // When an effect's main pass and pre-pass pixels are empty: true and the
  // rules for a frame of `params`, or false to draw every pixel (the default).
  bool GetTileRules(const FrameParams& params, TileRules* rules) const override;
  void AfterDraw() override;
  void AfterAnalysis() override;
  void BindBrand(GLuint program) override;
  void UnbindBrand() override;

 protected:
  using Program = PassProgram;

 private:
  friend class Inspect;

  // Reads the host's viewport and the parameters, and the sizes they give.
  void BeginFrame(const FFGLTextureStruct& input, FrameContext& frame);

  EffectSetup setup;
  PerfLog perf;
  FrameClocks clocks;

  // The analysis targets at the field size, written by the field passes and
  // read by everything after them.
  FieldGroup fields;

  PassRegistry registry{*this};
  FrameSteps steps{registry, setup, *this, *this};
};

}  // namespace fx
