/*
 * Collects an effect's settings and turns them into host parameters and shader texts. The Enable
 * functions fill `setup`; SetupEffect then adds the shared parameters after the effect's own,
 * chooses the shader switches and assembles the main, pre-pass and state texts from one source.
 * What SetupEffect reads must be set before it: after a late EnablePre or EnableState the text
 * would still be empty, and a late EnableBodyInertia would not stop the generic inertia. The hooks
 * at the end do nothing unless overridden.
 */
#include "framework/FXBase.h"
#include "framework/FrameParams.h"
#include "framework/ShaderAssembly.h"
#include "fxshaders.h"

#include <algorithm>


namespace fx {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {

// Joins both lists in order, and a label's position is its element number: after "None" and
// "Auto", the first material is element 2. The option values stay 0, since the dispatcher reports
// the index as an element's value.
std::vector<ParamOption::Option> Labels(std::initializer_list<const char*> names,
                                        const std::vector<const char*>& more = {}) {
  std::vector<ParamOption::Option> options;
  for (const char* n : names) options.push_back({n, 0.0f});
  for (const char* n : more) options.push_back({n, 0.0f});
  return options;
}

}  // namespace

FXBase::FXBase() = default;
FXBase::~FXBase() = default;

void FXBase::EnablePre(float scale, double pixelBudget) {
  setup.pre.enabled = true;
  setup.pre.scale = scale;
  setup.pre.pixelBudget = pixelBudget;
}

void FXBase::SetPreFixedSize(int width, int height) {
  setup.pre.fixedWidth = width;
  setup.pre.fixedHeight = height;
}

void FXBase::EnableState(float scale, int iterations) {
  setup.state.enabled = true;
  setup.state.scale = scale;
  setup.state.iterations = iterations;
}

void FXBase::EnableHistory(int frameCount, float scale, float interval) {
  // Four slots exist; a larger count would index past them.
  setup.history.count = std::clamp(frameCount, 0, 4);
  setup.history.scale = scale;
  setup.history.interval = interval;
}

void FXBase::EnableBodyInertia() { setup.switches.bodyInertia = true; }

void FXBase::EnableStatic(std::string_view source) {
  setup.statics.enabled = true;
  // Assembled at once, so this call does not depend on SetupEffect, unlike the pre-pass and state
  // texts.
  setup.staticText = AssembleStaticText(source);
}

void FXBase::SetupEffect(std::string_view source, int studio3D, int autoMaterialIndex,
                         int maskKind) {
  const std::vector<const char*> materials = steps.scene->MaterialNames();
  // With five materials an index of 7 becomes 4. The inner max keeps the upper bound at 0 for an
  // empty list, since std::clamp needs bounds in order.
  setup.autoMaterial =
      std::clamp(autoMaterialIndex, 0, std::max(static_cast<int>(materials.size()) - 1, 0));
  const FrameParams defaults;
  // Counted before the shared parameters are added, so indices below it are the effect's own.
  setup.ownParams = static_cast<int>(GetParams().size());

  // An effect that already has Motion_Sens keeps its own motion controls, and this block then
  // leaves both motion switches as they are.
  if (!FindParam("Motion_Sens")) {
    SetParamGroup("Motion");
    AddParam(ParamOption::Create("Motion_Mode", Labels({"No Motion", "Motion"}),
                                 static_cast<int>(defaults.motionMode)));
    AddParam(ParamRange::Create("Motion", defaults.motion, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Sens", defaults.motionSens, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Decay", defaults.motionDecay, {0.0f, 0.99f}));
    setup.switches.motionAnalysis = true;
    setup.switches.motionReveal = true;
  }

  // An effect whose code names neither bodyVel nor inertia gets the generic
  // inertia; one that moves with the body itself is not moved again.
  const std::string code = WithoutComments(source);
  // Comments are stripped first so that a mention there does not count. The search matches parts
  // of words, so a name like "inertiaScale" also turns the generic version off.
  setup.switches.genericInertia = code.find("bodyVel") == std::string::npos &&
                                  code.find("inertia") == std::string::npos &&
                                  !setup.switches.bodyInertia;

  if (studio3D != 0) {
    SetParamGroup("Studio");
    AddParam(ParamRange::Create("Studio_3D", defaults.studio3D, {0.0f, 1.0f}));
    setup.switches.studio3D = true;
  }

  SetParamGroup("Debris");
  AddParam(ParamRange::Create("Debris", defaults.debris, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Collide", defaults.collide, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Ground", defaults.ground, {0.0f, 1.0f}));
  AddParam(ParamOption::Create(
      "Material",
      Labels({"None", "Auto"}, materials),
      static_cast<int>(defaults.material)));
  SetParamGroup("Body");
  AddParam(ParamRange::Create("Edge_Smooth", defaults.edgeSmooth, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Inertia", defaults.inertia, {0.0f, 2.0f}));
  SetParamGroup("Input");
  // A maskKind of 2 defaults to Full Frame and 1 to Luma Key; 0 gives Person with Alpha.
  AddParam(ParamOption::Create("Scope", Labels({"Full Frame", "Person"}), maskKind == 2 ? 0 : 1));
  AddParam(ParamOption::Create("Mask_Source", Labels({"Alpha (QivAlpha)", "Luma Key"}),
                               maskKind == 1 ? 1 : 0));
  AddParam(ParamRange::Create("Luma_Key", defaults.lumaKey, {0.0f, 1.0f}));
  SetParamGroup("Quality");
  AddParam(ParamOption::Create("Render_Scale", Labels({"Auto", "Full", "75%", "50%"}),
                               static_cast<int>(defaults.renderScale)));

  // Only the displayed name changes, "Luma_Key" to "Luma Key"; the uniform keeps the underscore.
  // The loop covers the effect's own parameters too.
  for (const auto& p : GetParams()) {
    std::string shown = p->GetName();
    std::replace(shown.begin(), shown.end(), '_', ' ');
    p->SetDisplayName(shown);
  }

  ShaderSwitches defines;
  defines.genericInertia = setup.switches.genericInertia;
  defines.make3D = setup.switches.studio3D;
  defines.motionReveal = setup.switches.motionReveal;
  defines.brand = setup.switches.brand;
  SetFragmentShader(AssembleMainText(source, defines));
  // Replaces the kit's vertex text for this plugin's programs, so it must keep the kit's inputs
  // and the i_uv output.
  SetVertexText(std::string(fxglsl::tile_vertex));
  setup.preText = setup.pre.enabled ? AssemblePreText(source) : std::string();
  setup.stateText = setup.state.enabled ? AssembleStateText(source) : std::string();
}

bool FXBase::GetTileRules(const FrameParams&, TileRules*) const { return false; }
void FXBase::BeforeDraw() {}
void FXBase::AfterDraw() {}
void FXBase::AfterAnalysis() {}
void FXBase::BindBrand(GLuint) {}
void FXBase::UnbindBrand() {}

}  // namespace fx
