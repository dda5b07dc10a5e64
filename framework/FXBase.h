// The effect base of the family: common parameters, program assembly and
// build, and the fixed frame pipeline. An effect only configures it in its
// constructor.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/PerfLog.h"
#include "ffgl/ffglqsPlugin.h"
#include "debris/DebrisState.h"
#include "framework/FieldGroup.h"
#include "framework/FrameClock.h"
#include "framework/FrameContext.h"
#include "framework/PassProgram.h"
#include "framework/PassScope.h"
#include "framework/RenderTarget.h"
#include "framework/ShaderAssembly.h"
#include "framework/TargetPool.h"
#include "framework/TileMap.h"
#include "framework/UniformTable.h"

namespace fx {

struct PreSettings {
  bool enabled = false;
  float scale = 0.5f;
  double pixelBudget = 1036800.0;
  int fixedWidth = 0;  // 0: no fixed size
  int fixedHeight = 0;
};

struct StateSettings {
  bool enabled = false;
  float scale = 1.0f;
  int iterations = 1;
};

struct HistorySettings {
  int count = 0;  // 0..4; 0 = off
  float scale = 0.5f;
  float interval = 0.1f;  // seconds
};

// Switches fixed by SetupEffect; they select programs and FX_ defines.
struct FrameworkSwitches {
  bool motionAnalysis = false;
  bool motionReveal = false;
  bool genericInertia = false;
  bool bodyInertia = false;  // the effect reads the body's displacement as one piece
  bool studio3D = false;
  bool brand = false;
};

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
  std::vector<std::string> BuiltProgramNames() const;
  // Targets as the last frame left them (for tests).
  const FieldGroup& GetFields() const { return fields; }
  // The tile map of the last frame drawn in tiles: r the main pass, g the
  // pre-pass draws the tile.
  const RenderTarget& GetTileMap() const { return tileMap; }
  // Per field tile of the last frame's physics step: r set where it read
  // anything but zero (its tiles and those around them were stepped).
  const RenderTarget& GetPhysicsTileFlags() const { return physicsTileFlags; }
  // Per field tile of the last frame's physics step: r set where it ran (a
  // flagged tile lies within its reach); an empty target when it did not skip.
  const RenderTarget& GetPhysicsTileRuns() const {
    static const RenderTarget kNone;
    const int last = physicsRunsOf[fields.physics.current];  // the target it wrote
    return last >= 0 ? physicsTileRuns[last] : kNone;
  }
  // Off: every pixel of the main pass and the pre-pass is drawn, for
  // comparisons. On by default.
  void SetTileMap(bool on) { tiling = on; }
  // Off: every texel of the physics step is stepped, for comparisons. On by
  // default.
  void SetPhysicsSkip(bool on) { physicsSkipping = on; }
  const PoolHandle& GetWorkingTarget() const { return workingTarget; }
  const DebrisState& GetDebris() const { return debris; }
  const PingPong& GetStabilised() const { return stabilised; }
  const PingPong& GetReveal() const { return reveal; }
  bool IsStageActive() const { return stageActive; }
  const RenderTarget& GetPreTarget() const { return preTarget; }
  const PingPong& GetStateTargets() const { return stateTargets; }
  float GetFrameInterval() const { return frameInterval.interval; }

  // A parameter's value by name, or `fallback` when there is no such parameter.
  float ParamValue(std::string_view name, float fallback) const;

 protected:
  using Program = PassProgram;

 private:
  // Program build (FXBasePrograms.cpp).
  // Pass programs are drawn with the plain quad's vertex stage unless given another.
  bool BuildPass(Program& program, std::string_view passText,
                 std::string_view vertex = PassVertexText());
  bool BuildKitProgram(Program& program, const std::string& body, ffglqs::KitUniforms& kit);
  bool EnsureFirstUse(Program& program, std::string_view passText,
                      std::string_view vertex = PassVertexText());
  static std::string_view PassVertexText();
  void RecordBuilt(const Program& program);
  std::array<Program*, 21> AllPrograms();

  // Frame steps (FramePipeline.cpp and the analysis and facility files).
  void BeginFrame(const FFGLTextureStruct& input, FrameContext& frame);
  void RunFullResolutionStage(FrameContext& frame);
  void RunMotionHistory(const FrameContext& frame);
  void RunFieldPasses(FrameContext& frame);
  void RunMaskField(const FrameContext& frame);
  void RunMotion(const FrameContext& frame);
  void RunPhysics(const FrameContext& frame);
  void RunBodyInertia(const FrameContext& frame);
  // Flags the field tiles where the physics step reads anything but zero,
  // and in *runs which map of physicsTileRuns holds the tiles it runs on.
  bool FlagPhysicsTiles(const FrameContext& frame, int* runs);
  void RunHistoryCapture(const FrameContext& frame);
  void RunTileMap(FrameContext& frame);
  // Draws the bound program (its uniforms `u`) over the tiles whose flag in
  // `channel` is set (mode 1) or clear (mode 2).
  void DrawTiles(const UniformTable& u, TextureUnits& textures, int mode, int channel) const;
  // Sets the kit programs' vertex stage to draw the whole quad.
  static void DrawWhole(const UniformTable& u);
  void RunPrePass(const FrameContext& frame);
  void RunStatePasses(const FrameContext& frame);
  // The target the main pass draws into (null: the framebuffer bound on
  // entry); *withDebris when it is the debris scene target.
  RenderTarget* ChooseOutputTarget(const FrameContext& frame, bool* withDebris);
  bool DebrisReady(const FrameContext& frame);
  void RunDebris(const FrameContext& frame);
  void RunMainPass(const FrameContext& frame, RenderTarget* target);
  void RunUpscale(const FrameContext& frame, const RenderTarget& source);
  // Binds what the effect's programs read besides their input: the mask,
  // motion and physics fields, and optionally the state (unit 8) and the
  // pre-pass (unit 4).
  void BindFrameworkTextures(const FrameContext& frame, const UniformTable& u,
                             TextureUnits& textures, bool withState, bool withPre) const;

  PreSettings pre;
  StateSettings state;
  HistorySettings history;
  FrameworkSwitches switches;
  int autoMaterial = 0;
  std::string preText;
  std::string stateText;

  // Programs built in Init, in build order.
  Program maskDownsample{"mask downsample", {}, {}};
  Program fieldBlur{"separable field blur", {}, {}};
  Program motion{"motion", {}, {}};
  Program stateProgram{"state", {}, {}};
  Program preProgram{"pre", {}, {}};
  Program historyCopy{"input copy for history capture", {}, {}};
  Program physicsSignal{"body physics signal", {}, {}};
  Program physics{"body physics", {}, {}};
  Program stabiliser{"input stabiliser", {}, {}};
  Program fieldSmooth{"field temporal smoothing", {}, {}};
  Program inertiaLowpass{"inertia low-pass", {}, {}};
  Program bodyInertiaReduce{"body inertia blocks", {}, {}};
  Program bodyInertiaBlur{"body inertia blur", {}, {}};
  // Built on first use.
  Program motionHistory{"motion history", {}, {}};
  Program copy{"copy", {}, {}};
  Program physicsTiles{"body physics tiles", {}, {}};
  Program physicsTileSpread{"body physics tile spread", {}, {}};
  Program physicsSkip{"body physics skip", {}, {}};
  Program tileStats{"tile statistics", {}, {}};
  Program tileLive{"tile map", {}, {}};
  Program tileFill{"tile fill", {}, {}};
  UniformTable mainUniforms;
  ffglqs::KitUniforms preKit;
  ffglqs::KitUniforms stateKit;
  std::vector<const Program*> buildOrder;  // since the last Clean

  PerfLog perf;

  // Clocks kept across frames.
  BarCounter bars;
  FrameInterval frameInterval;
  StateInterval stateInterval;

  // Targets.
  FieldGroup fields;
  DebrisState debris;
  int debrisRow = -1;  // material row of this frame, -1 when debris is off
  PingPong stabilised;  // the input with its alpha edge smoothed over time
  PingPong reveal;      // motion history at the stabilised input's size
  bool stageActive = false;    // the full-resolution stage ran last frame
  bool revealInStage = false;  // and ran the motion-history pass
  PoolHandle workingTarget;
  RenderTarget tileStatsTarget;  // per tile: rgb the mask field's largest values, a the input's
  RenderTarget tileMap;          // per tile: r the main pass draws, g the pre-pass draws
  TileRules tileRules;           // this frame's, when FrameContext::tiled
  float tileUV[2] = {1.0f, 1.0f};  // one tile in uv
  bool tiling = true;           // the tile map is used when the rules allow
  bool physicsSkipping = true;  // the physics step skips the tiles it leaves at zero
  RenderTarget physicsTileFlags;  // per field tile: r the physics step reads a value other than 0
  // Per field tile: r the step runs (a flagged tile is near). Three maps:
  // the one each physics target was last stepped with, and this step's.
  RenderTarget physicsTileRuns[3];
  int physicsRunsOf[2] = {-1, -1};  // per physics target; -1: not known
  ffglex::GLQuery physicsAnyRuns;  // any samples passed: the step runs on some tile
  RenderTarget preTarget;  // its own size is the recorded size (0 x 0 when absent)
  PingPong stateTargets;
  RenderTarget historySlots[4];
  Size historySize;
  int historyWrite = 0;
  double lastCapture = -1.0;
  double slotTime[4] = {0.0, 0.0, 0.0, 0.0};
};

}  // namespace fx
