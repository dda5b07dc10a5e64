#include "effects/glorp/Glorp.h"

#include <algorithm>
#include <string>

#include "effects/glorp/GlorpLook.h"
#include "glorpshaders.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {

// The gel's own parameters in the order the constructor adds them: their
// index among the frame's values (fx::FrameParams::Own).
enum GlorpParam {
  kPalette, kVeinScale, kVeinWidth, kCoverage, kFlow, kIridescence,
  kGloss, kMetal, kRim3D, kDrip, kVolume3D,
};

}  // namespace

Glorp::Glorp() {
  SetParamGroup("Gel");
  AddParam(ParamOption::Create("Palette",
                               {{"Rainbow Metal", 0.0f},
                                {"Green Glorp", 0.0f},
                                {"Violet", 0.0f},
                                {"Gold", 0.0f},
                                {"Ice", 0.0f}},
                               2));
  AddParam(ParamRange::Create("Vein_Scale", 11.0f, {1.0f, 24.0f}));
  AddParam(ParamRange::Create("Vein_Width", 0.4f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Coverage", 1.0f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Flow", 0.35f, {0.0f, 3.0f}));
  AddParam(ParamRange::Create("Iridescence", 0.15f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Gloss", 0.85f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Metal", 0.85f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Rim_3D", 0.45f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Drip", 0.4f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));

  // The smooth vein noise is drawn at reduced size, at most 1280 x 720 (at
  // 16:9): past that the veins look the same and only the cost grows.
  EnablePre(0.5f, 921600.0);
  // The veins slosh with the body as one piece (veinVP).
  EnableBodyInertia();
  // The creep's and the coverage's noises are drawn once per working size.
  EnableStatic(glorpglsl::glorp_static);

  SetupEffect(fx::LookDefines(glorp::kAll) + std::string(glorpglsl::glorp), /*studio3D=*/0,
              /*autoMaterial=*/4, /*maskKind=*/0);
}

Glorp::~Glorp() = default;

// Where glorp.glsl draws nothing (GlorpLook.h). Past the large blur's
// GLORP_RIM_FROM the main pass still draws nothing but what the faintest mask
// gives (everything it draws there is scaled by the mask) and the rim tube,
// which needs 1 - |b - centre| / hw + lumps > 0: the lumps stay below
// lumpy x (0.5 x coarse + 0.5 x fine). The creep's noise lies within half its
// span of 0.
bool Glorp::GetTileRules(const fx::FrameParams& frame, fx::TileRules* rules) const {
  namespace lib = fx::library;
  const float drip = frame.Own(kDrip);
  const float rim = frame.Own(kRim3D);
  const float centre =
      lib::kRimCentre.value + lib::kRimCentrePerInset.value * glorp::kRimInset.value;
  const float halfWidth = lib::kRimHalfWidth.value + lib::kRimHalfWidthPerWidth.value * rim;
  const float lumps = glorp::kRimLumpy.value *
                      (0.5f * glorp::kRimLumpCoarse.value + 0.5f * glorp::kRimLumpFine.value);
  const float rimFrom = rim > 0.001f ? centre - halfWidth * (1.0f + lumps) : 2.0f;
  const float creepFrom = glorp::kCreepFrom.value - 0.5f * glorp::kCreepNoise.value;
  rules->main = fx::TileLimits{glorp::kEmpty.value, creepFrom, rimFrom,
                               drip >= 0.001f ? glorp::kDripHang.value : 2.0f,
                               glorp::kRimFrom.value};
  rules->hangReach = drip >= 0.001f ? drip * glorp::kDripLength.value : 0.0f;
  rules->pre = fx::TileLimits{glorp::kEmpty.value, 2.0f, glorp::kPreFrom.value, 2.0f};
  // The pre-pass's far value (fxPre): vein noises of 1, no lumps.
  const float far[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  std::copy(far, far + 4, rules->preEmpty);
  // The veins' shadow on the body reads the pre-pass GLORP_SHADOW_X/Y over
  // Vein_Scale off each pixel, so the pre-pass also runs that far from it.
  const float veinScale = std::max(frame.Own(kVeinScale), 1e-3f);
  rules->preRead[0] = glorp::kShadowX.value / veinScale;
  rules->preRead[1] = glorp::kShadowY.value / veinScale;
  return true;
}
