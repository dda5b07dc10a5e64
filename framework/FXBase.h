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
#include "framework/FieldGroup.h"
#include "framework/FrameClock.h"
#include "framework/FrameContext.h"
#include "framework/HistoryPass.h"
#include "framework/MainPass.h"
#include "framework/Pass.h"
#include "framework/PrePass.h"
#include "framework/ScenePass.h"
#include "framework/Settings.h"
#include "framework/StatePass.h"
#include "framework/TileMapPass.h"
#include "framework/analysis/MaskField.h"
#include "framework/analysis/Motion.h"
#include "framework/analysis/BodyInertia.h"
#include "framework/analysis/Physics.h"
#include "framework/analysis/Stabilisers.h"

namespace fx {

class FXBase : public ffglqs::Effect {
 public:
  FXBase();
  ~FXBase() override;

  // Facilities an effect may switch on before SetupEffect.
  void EnablePre(float scale, double pixelBudget);
  void SetPreFixedSize(int width, int height);
  void EnableState(float scale, int iterations);
  void EnableHistory(int frameCount, float scale, float interval);

  // Appends the common parameters and assembles the program texts. Runs once,
  // in the effect's constructor, after the effect's own parameters.
  void SetupEffect(std::string_view source, int studio3D, int autoMaterial, int maskKind);

  FFUInt32 Init() override;
  FFUInt32 Render(ProcessOpenGLStruct* pGL) override;
  void Clean() override;

  // Hooks an effect may override; empty here.
  virtual void BeforeDraw();
  // When an effect's main pass and pre-pass pixels are empty: true and the
  // rules for this frame, or false to draw every pixel (the default).
  virtual bool GetTileRules(TileRules* rules) const;
  virtual void AfterDraw();
  virtual void AfterAnalysis();
  virtual void BindBrand(GLuint program);
  virtual void UnbindBrand();

  const FrameworkSwitches& GetSwitches() const { return switches; }
  const PreSettings& GetPreSettings() const { return pre; }
  const StateSettings& GetStateSettings() const { return state; }
  const HistorySettings& GetHistorySettings() const { return history; }
  int GetAutoMaterial() const { return autoMaterial; }
  const std::string& GetPreText() const { return preText; }
  const std::string& GetStateText() const { return stateText; }

  // Names of the programs that exist now, in the order they were built,
  // including those built on first use (for tests).
  std::vector<std::string> BuiltProgramNames() const { return registry.builder.BuiltNames(); }
  // Targets as the last frame left them (for tests).
  const FieldGroup& GetFields() const { return fields; }
  // The tile map of the last frame drawn in tiles: r the main pass, g the
  // pre-pass draws the tile.
  const RenderTarget& GetTileMap() const { return tileMap.Map(); }
  // Per field tile of the last frame's physics step: r set where it read
  // anything but zero (its tiles and those around them were stepped).
  const RenderTarget& GetPhysicsTileFlags() const { return physics.TileFlags(); }
  // Per field tile of the last frame's physics step: r set where it ran (a
  // flagged tile lies within its reach); an empty target when it did not skip.
  const RenderTarget& GetPhysicsTileRuns() const {
    return physics.TileRuns(fields.physics.current);  // the target it wrote
  }
  // Off: every pixel of the main pass and the pre-pass is drawn, for
  // comparisons. On by default.
  void SetTileMap(bool on) { tileMap.SetTiling(on); }
  // Off: every texel of the physics step is stepped, for comparisons. On by
  // default.
  void SetPhysicsSkip(bool on) { physics.SetSkip(on); }
  const PoolHandle& GetWorkingTarget() const { return mainPass.WorkingTarget(); }
  const ScenePass& GetScenePass() const { return *scene; }
  const PingPong& GetStabilised() const { return stabiliser.Stabilised(); }
  const PingPong& GetReveal() const { return stabiliser.Reveal(); }
  bool IsStageActive() const { return stabiliser.Active(); }
  const RenderTarget& GetPreTarget() const { return prePass.Target(); }
  const PingPong& GetStateTargets() const { return statePass.Targets(); }
  float GetFrameInterval() const { return frameInterval.interval; }

  // A parameter's value by name, or `fallback` when there is no such parameter.
  float ParamValue(std::string_view name, float fallback) const;

 protected:
  using Program = PassProgram;

 private:
  // Reads the host's viewport and the parameters, and the sizes they give.
  void BeginFrame(const FFGLTextureStruct& input, FrameContext& frame);

  PreSettings pre;
  StateSettings state;
  HistorySettings history;
  FrameworkSwitches switches;
  int autoMaterial = 0;
  std::string preText;
  std::string stateText;

  PerfLog perf;

  // Clocks kept across frames.
  BarCounter bars;
  FrameInterval frameInterval;

  // The analysis targets at the field size, written by the field passes and
  // read by everything after them.
  FieldGroup fields;

  // The steps of a frame, in the order they run.
  PassRegistry registry{*this};
  StabiliserPass stabiliser{registry};
  MaskFieldPass maskField{registry};
  MotionPass motion{registry};
  PhysicsPass physics{registry};
  BodyInertiaPass bodyInertia{registry};
  HistoryPass historyPass{registry, history};
  TileMapPass tileMap{registry};
  PrePass prePass{registry, pre};
  StatePass statePass{registry, state};
  MainPass mainPass{registry};
  std::unique_ptr<ScenePass> scene = MakeScenePass(registry);
};

}  // namespace fx
