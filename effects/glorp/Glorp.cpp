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
