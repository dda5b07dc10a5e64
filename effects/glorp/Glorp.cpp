#include "effects/glorp/Glorp.h"

#include "glorpshaders.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

Glorp::Glorp() {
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

  // The smooth vein noise is drawn at reduced size; twice the default budget.
  EnablePre(0.5f, 2073600.0);

  SetupEffect(glorpglsl::glorp, /*studio3D=*/0, /*autoMaterial=*/4, /*maskKind=*/0);
}

Glorp::~Glorp() = default;

// Where glorp.glsl draws nothing. Its main pass returns transparent black
// where the mask, the creep (small blur + a noise in [-0.15, 0.15) past 0.3)
// and the drips are all below 0.002, unless the large blur b is 0.25 or more;
// past that it draws what the mask's faintest alpha gives (everything it
// draws there is scaled by the mask) and the rim tube, which needs
// 1 - |b - 0.57| / hw + lumps > 0 with hw = 0.05 + 0.14 Rim_3D and lumps below
// 0.9 x (0.5 x 1.2 + 0.5 x 0.25) = 0.6525. A pixel is in a drip when the mask
// field is at least 0.5 up to Drip x 0.14 above it. The pre-pass returns 1
// where the large blur is below 0.04 and the mask below 0.002.
bool Glorp::GetTileRules(fx::TileRules* rules) const {
  const float drip = ParamValue("Drip", 0.4f);
  const float rim = ParamValue("Rim_3D", 0.45f);
  const float rimFrom = rim > 0.001f ? 0.57f - (0.05f + 0.14f * rim) * 1.6525f : 2.0f;
  rules->main = fx::TileLimits{0.002f, 0.15f, rimFrom, drip >= 0.001f ? 0.5f : 2.0f, 0.25f};
  rules->hangReach = drip >= 0.001f ? drip * 0.14f : 0.0f;
  rules->pre = fx::TileLimits{0.002f, 2.0f, 0.04f, 2.0f};
  for (float& c : rules->preEmpty) c = 1.0f;
  return true;
}
