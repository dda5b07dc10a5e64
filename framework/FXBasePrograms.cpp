// Program build at GL initialisation, first-use builds, and clean-up.
#include "framework/FXBase.h"
#include "fxshaders.h"

#include <algorithm>
#include <array>

namespace fx {

// Compiles the pass, then reads its uniform locations from the finished program and records it. A
// failed compile returns before either step, so the build order holds successful builds only.
bool FXBase::BuildPass(Program& program, std::string_view passText,
                       std::string_view vertex) {
  if (!program.shader.Compile(std::string(vertex), std::string(passText)))
    return false;
  program.uniforms.Read(program.shader.GetGLID());
  RecordBuilt(program);
  return true;
}

std::string_view FXBase::PassVertexText() { return fxglsl::pass_vertex; }

// Any earlier entry is removed first, so a program that is built again appears once, at its latest
// position.
void FXBase::RecordBuilt(const Program& program) {
  buildOrder.erase(std::remove(buildOrder.begin(), buildOrder.end(), &program), buildOrder.end());
  buildOrder.push_back(&program);
}

// Like BuildPass, but for a body assembled into the kit's program text; the kit's own uniforms are
// located as well, because these programs read them beside the framework's.
bool FXBase::BuildKitProgram(Program& program, const std::string& body,
                             ffglqs::KitUniforms& kit) {
  if (!program.shader.Compile(ProgramVertexText(), BuildFragmentText(body))) return false;
  program.uniforms.Read(program.shader.GetGLID());
  kit.Locate(program.shader.GetGLID(), *this);
  RecordBuilt(program);
  return true;
}

// Safe to call each frame: a failed build is remembered, so a broken text is compiled once and not
// on every frame. Clean clears the mark, which allows a new attempt.
bool FXBase::EnsureFirstUse(Program& program, std::string_view passText,
                            std::string_view vertex) {
  if (program.Ready()) return true;
  if (program.failed) return false;
  program.failed = !BuildPass(program, passText, vertex);
  return !program.failed;
}

// The && chain stops at the first failure, and a pass belonging to a switched-off facility counts
// as success without being compiled. Programs absent from the chain, such as copy, wait for
// EnsureFirstUse.
FFUInt32 FXBase::Init() {
  mainUniforms.Read(GetShader().GetGLID());
  const bool ok =
      BuildPass(maskDownsample, fxglsl::mask_downsample) &&
      BuildPass(fieldBlur, fxglsl::field_blur) &&
      (!switches.motionAnalysis || BuildPass(motion, fxglsl::motion)) &&
      (!state.enabled || BuildKitProgram(stateProgram, stateText, stateKit)) &&
      (!pre.enabled || BuildKitProgram(preProgram, preText, preKit)) &&
      (history.count <= 0 || BuildPass(historyCopy, fxglsl::history_copy)) &&
      BuildPass(physicsSignal, fxglsl::physics_signal) && BuildPass(physics, fxglsl::physics) &&
      BuildPass(stabiliser, fxglsl::input_stabiliser) &&
      BuildPass(fieldSmooth, fxglsl::field_smooth) &&
      (!switches.genericInertia || BuildPass(inertiaLowpass, fxglsl::inertia_lowpass)) &&
      (!switches.bodyInertia || (BuildPass(bodyInertiaReduce, fxglsl::body_inertia_reduce) &&
                                 BuildPass(bodyInertiaBlur, fxglsl::body_inertia_blur)));
  return ok ? FF_SUCCESS : FF_FAIL;
}

// Clean releases exactly what is listed here, so a new program member must be added and the array
// size raised with it. A size larger than the list would leave null pointers that Clean
// dereferences.
std::array<FXBase::Program*, 21> FXBase::AllPrograms() {
  return {&maskDownsample, &fieldBlur,   &motion,         &stateProgram,  &preProgram,
          &historyCopy,    &physicsSignal, &physics,       &physicsTiles,  &physicsTileSpread,
          &physicsSkip,    &stabiliser,  &fieldSmooth,    &inertiaLowpass, &bodyInertiaReduce,
          &bodyInertiaBlur, &motionHistory, &copy,         &tileStats,     &tileLive,
          &tileFill};
}

std::vector<std::string> FXBase::BuiltProgramNames() const {
  std::vector<std::string> names;
  for (const Program* p : buildOrder)
    if (p->Ready()) names.push_back(p->name);
  return names;
}

void FXBase::Clean() {
  for (Program* p : AllPrograms()) {
    p->Release();
    p->failed = false;
  }
  debris.Release();
  buildOrder.clear();
  mainUniforms.Clear();
  preKit.Clear();
  stateKit.Clear();

  fields.Release();
  stabilised.Release();
  reveal.Release();
  stageActive = false;
  revealInStage = false;
  workingTarget.Release();
  tileStatsTarget.Release();
  tileMap.Release();
  physicsTileFlags.Release();
  for (RenderTarget& map : physicsTileRuns) map.Release();
  // -1 marks both physics targets as having no recorded run, as Render does when the fields are
  // remade.
  physicsRunsOf[0] = physicsRunsOf[1] = -1;
  physicsAnyRuns.Reset();
  preTarget.Release();
  stateTargets.Release();
  for (RenderTarget& slot : historySlots) slot.Release();
  // A zero width keeps RunMainPass from binding the released history slots.
  historySize = Size{};
  historyWrite = 0;
  lastCapture = -1.0;
  stateInterval.Reset();
  perf.Release();
}

}  // namespace fx
