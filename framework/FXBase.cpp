#include "framework/FXBase.h"
#include "framework/FrameParams.h"
#include "framework/ShaderAssembly.h"
#include "fxshaders.h"

#include <algorithm>


namespace fx {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {

std::vector<ParamOption::Option> Labels(std::initializer_list<const char*> names) {
  std::vector<ParamOption::Option> options;
  for (const char* n : names) options.push_back({n, 0.0f});
  return options;
}

}  // namespace

FXBase::FXBase() = default;
FXBase::~FXBase() = default;

void FXBase::EnablePre(float scale, double pixelBudget) {
  pre.enabled = true;
  pre.scale = scale;
  pre.pixelBudget = pixelBudget;
}

void FXBase::SetPreFixedSize(int width, int height) {
  pre.fixedWidth = width;
  pre.fixedHeight = height;
}

void FXBase::EnableState(float scale, int iterations) {
  state.enabled = true;
  state.scale = scale;
  state.iterations = iterations;
}

void FXBase::EnableHistory(int frameCount, float scale, float interval) {
  // Four slots exist; a larger count would index past them.
  history.count = std::clamp(frameCount, 0, 4);
  history.scale = scale;
  history.interval = interval;
}

void FXBase::SetupEffect(std::string_view source, int studio3D, int autoMaterialIndex,
                         int maskKind) {
  autoMaterial = std::clamp(autoMaterialIndex, 0, 9);
  const FrameParams defaults;

  if (!FindParam("Motion_Sens")) {
    SetParamGroup("Motion");
    AddParam(ParamOption::Create("Motion_Mode", Labels({"No Motion", "Motion"}),
                                 static_cast<int>(defaults.motionMode)));
    AddParam(ParamRange::Create("Motion", defaults.motion, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Sens", defaults.motionSens, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Decay", defaults.motionDecay, {0.0f, 0.99f}));
    switches.motionAnalysis = true;
    switches.motionReveal = true;
  }

  // An effect that moves with the body itself is not moved again.
  switches.bodyInertia = source.find("bodyInertia") != std::string_view::npos;
  switches.genericInertia = source.find("bodyVel") == std::string_view::npos &&
                            source.find("inertia") == std::string_view::npos &&
                            !switches.bodyInertia;

  if (studio3D != 0) {
    SetParamGroup("Studio");
    AddParam(ParamRange::Create("Studio_3D", defaults.studio3D, {0.0f, 1.0f}));
    switches.studio3D = true;
  }

  SetParamGroup("Debris");
  AddParam(ParamRange::Create("Debris", defaults.debris, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Collide", defaults.collide, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Ground", defaults.ground, {0.0f, 1.0f}));
  AddParam(ParamOption::Create(
      "Material",
      Labels({"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
              "Light", "Sparks", "Sand Dust", "Digital"}),
      static_cast<int>(defaults.material)));
  SetParamGroup("Body");
  AddParam(ParamRange::Create("Edge_Smooth", defaults.edgeSmooth, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Inertia", defaults.inertia, {0.0f, 2.0f}));
  SetParamGroup("Input");
  AddParam(ParamOption::Create("Scope", Labels({"Full Frame", "Person"}), maskKind == 2 ? 0 : 1));
  AddParam(ParamOption::Create("Mask_Source", Labels({"Alpha (QivAlpha)", "Luma Key"}),
                               maskKind == 1 ? 1 : 0));
  AddParam(ParamRange::Create("Luma_Key", defaults.lumaKey, {0.0f, 1.0f}));
  SetParamGroup("Quality");
  AddParam(ParamOption::Create("Render_Scale", Labels({"Auto", "Full", "75%", "50%"}),
                               static_cast<int>(defaults.renderScale)));

  for (const auto& p : GetParams()) {
    std::string shown = p->GetName();
    std::replace(shown.begin(), shown.end(), '_', ' ');
    p->SetDisplayName(shown);
  }

  ShaderSwitches defines;
  defines.genericInertia = switches.genericInertia;
  defines.make3D = switches.studio3D;
  defines.motionReveal = switches.motionReveal;
  defines.brand = switches.brand;
  SetFragmentShader(AssembleMainText(source, defines));
  SetVertexText(std::string(fxglsl::tile_vertex));
  preText = pre.enabled ? AssemblePreText(source) : std::string();
  stateText = state.enabled ? AssembleStateText(source) : std::string();
}

float FXBase::ParamValue(std::string_view name, float fallback) const {
  const ffglqs::Param* p = FindParam(name);
  return p ? p->GetValue() : fallback;
}

bool FXBase::GetTileRules(TileRules*) const { return false; }
void FXBase::BeforeDraw() {}
void FXBase::AfterDraw() {}
void FXBase::AfterAnalysis() {}
void FXBase::BindBrand(GLuint) {}
void FXBase::UnbindBrand() {}

}  // namespace fx
