// The steps of a frame, declared once: the passes and the list of what runs,
// in the order it runs. Init builds what the listed passes ask for (in the
// framework's fixed build order, BuildSlot), Render walks the list, Clean
// releases the passes in the order the list first names them. Each pass
// decides from the effect's setup and the frame's values whether it draws.
#pragma once
#include <memory>

#include "diagnostics/PassTimings.h"
#include "ffgl/ffglqsPlugin.h"
#include "framework/EffectHooks.h"
#include "framework/FieldGroup.h"
#include "framework/FrameClock.h"
#include "framework/FrameContext.h"
#include "framework/FrameTextures.h"
#include "framework/HistoryPass.h"
#include "framework/MainPass.h"
#include "framework/Pass.h"
#include "framework/PrePass.h"
#include "framework/ScenePass.h"
#include "framework/Settings.h"
#include "framework/StatePass.h"
#include "framework/StaticPass.h"
#include "framework/TileMapPass.h"
#include "framework/analysis/BodyInertia.h"
#include "framework/analysis/MaskField.h"
#include "framework/analysis/Motion.h"
#include "framework/analysis/Physics.h"
#include "framework/analysis/Stabilisers.h"

namespace fx {

// Clocks kept across frames.
struct FrameClocks {
  BarCounter bars;
  FrameInterval interval;
};

// What one frame's steps read and leave for the steps after them.
struct FrameRun {
  FrameContext& frame;
  FieldGroup& fields;
  FrameClocks& clocks;
  FrameTextures textures;
  RenderTarget* target = nullptr;  // where the main pass draws; null: the host's
  bool withScene = false;          // the main pass drew the scene pass's scene
  float Interval() const { return clocks.interval.interval; }
};

struct FrameSteps {
  FrameSteps(PassRegistry& passRegistry, const EffectSetup& effectSetup, ffglqs::Effect& effectKit,
             EffectHooks& effectHooks)
      : setup(effectSetup), kit(effectKit), hooks(effectHooks), registry(passRegistry) {}

  const EffectSetup& setup;
  ffglqs::Effect& kit;
  EffectHooks& hooks;

  PassRegistry& registry;
  StabiliserPass stabiliser{registry};
  MaskFieldPass maskField{registry};
  MotionPass motion{registry, setup.switches};
  PhysicsPass physics{registry, setup.switches};
  BodyInertiaPass bodyInertia{registry, setup.switches};
  HistoryPass history{registry, setup.history};
  TileMapPass tileMap{registry, setup.switches, setup.pre};
  PrePass pre{registry, setup.pre, setup.preText};
  StatePass state{registry, setup.state, setup.stateText};
  StaticPass statics{registry, setup.statics, setup.staticText};
  MainPass main{registry, setup.switches, kit.GetShader()};
  std::unique_ptr<ScenePass> scene = MakeScenePass(registry, setup);

  // One entry of the list: the pass it runs (null for a step of the
  // framework's own), the timing slot it opens (-1: none) and what it does.
  struct Step {
    Pass* (*pass)(FrameSteps&);
    int timingSlot;
    void (*run)(FrameSteps&, FrameRun&);
  };

  // The textures the effect's own programs read this frame.
  FrameTextures Textures(const FieldGroup& fields) const;
  // Gathers and runs the builds of Init.
  bool Init();
  void Run(FrameRun& run);
  // Every pass the list names, once, in the order it first names them.
  std::vector<Pass*> Passes();
  void Release();
};

// The list. A step that sets its own viewport puts the host's back.
inline constexpr FrameSteps::Step kFrameSteps[] = {
    {[](FrameSteps& s) -> Pass* { return &s.stabiliser; }, kPassStab,
     [](FrameSteps& s, FrameRun& r) {
       s.stabiliser.Run(r.frame, r.Interval(), s.tileMap);
       r.frame.RestoreViewport();
     }},
    {[](FrameSteps& s) -> Pass* { return &s.maskField; }, kPassFields,
     [](FrameSteps& s, FrameRun& r) { s.maskField.Run(r.frame, r.fields); }},
    {[](FrameSteps& s) -> Pass* { return &s.motion; }, -1,
     [](FrameSteps& s, FrameRun& r) { s.motion.Run(r.frame, r.fields, r.Interval()); }},
    {nullptr, -1, [](FrameSteps&, FrameRun& r) { r.clocks.interval.Update(r.frame.hostTime); }},
    {[](FrameSteps& s) -> Pass* { return &s.physics; }, -1,
     [](FrameSteps& s, FrameRun& r) { s.physics.Run(r.frame, r.fields, r.Interval()); }},
    {[](FrameSteps& s) -> Pass* { return &s.bodyInertia; }, -1,
     [](FrameSteps& s, FrameRun& r) { s.bodyInertia.Run(r.frame, r.fields); }},
    {nullptr, -1,
     [](FrameSteps& s, FrameRun& r) {
       r.frame.RestoreViewport();
       s.hooks.AfterAnalysis();
     }},
    {[](FrameSteps& s) -> Pass* { return &s.history; }, kPassHist,
     [](FrameSteps& s, FrameRun& r) { s.history.Run(r.frame); }},
    {nullptr, kPassPre,
     [](FrameSteps& s, FrameRun& r) {
       r.frame.beatClock = r.clocks.bars.Advance(s.kit.GetBarPhase());
     }},
    {[](FrameSteps& s) -> Pass* { return &s.tileMap; }, -1,
     [](FrameSteps& s, FrameRun& r) {
       TileRules rules;
       const bool withRules = s.hooks.GetTileRules(r.frame.params, &rules);
       s.tileMap.Run(r.frame, r.fields, withRules ? &rules : nullptr);
     }},
    {[](FrameSteps& s) -> Pass* { return &s.statics; }, -1,
     [](FrameSteps& s, FrameRun& r) { s.statics.Run(r.frame, s.kit); }},
    {[](FrameSteps& s) -> Pass* { return &s.pre; }, -1,
     [](FrameSteps& s, FrameRun& r) { s.pre.Run(r.frame, r.textures, s.tileMap, s.kit); }},
    {[](FrameSteps& s) -> Pass* { return &s.state; }, kPassState,
     [](FrameSteps& s, FrameRun& r) { s.state.Run(r.frame, r.textures, s.kit); }},
    {[](FrameSteps& s) -> Pass* { return &s.main; }, kPassMain,
     [](FrameSteps& s, FrameRun& r) {
       r.withScene = s.scene->Prepare(r.frame, SceneInputs{r.fields, r.Interval(), s.tileMap});
       r.target = r.withScene ? s.scene->Scene() : s.main.ChooseTarget(r.frame);
       s.main.Run(r.frame, r.target,
                  MainInputs{r.textures, s.stabiliser, s.history, s.tileMap, !r.withScene},
                  s.hooks);
     }},
    {[](FrameSteps& s) -> Pass* { return &s.main; }, kPassBlit,
     [](FrameSteps& s, FrameRun& r) {
       if (!r.target || r.withScene) return;
       r.frame.RestoreViewport();
       s.main.RunUpscale(r.frame, *r.target);
     }},
    {[](FrameSteps& s) -> Pass* { return s.scene.get(); }, kPassDebris,
     [](FrameSteps& s, FrameRun& r) {
       if (!r.withScene) return;
       r.frame.RestoreViewport();
       s.scene->Run(r.frame, SceneInputs{r.fields, r.Interval(), s.tileMap});
     }},
};

}  // namespace fx
