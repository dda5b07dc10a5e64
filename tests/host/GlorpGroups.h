// The host sections of Qiv Glorp's 25 parameters, in host order: the gel's
// own eleven, then the framework's motion, debris, body, input and quality
// controls. Shared by the tests that ask the prototype and a live instance.
#pragma once
#include <vector>

namespace hosttest {

struct ParamGroup {
  const char* name;
  const char* group;
};

inline const std::vector<ParamGroup>& GlorpGroups() {
  static const std::vector<ParamGroup> table = {
      {"Palette", "Gel"},         {"Vein_Scale", "Gel"},    {"Vein_Width", "Gel"},
      {"Coverage", "Gel"},        {"Flow", "Gel"},          {"Iridescence", "Gel"},
      {"Gloss", "Gel"},           {"Metal", "Gel"},         {"Rim_3D", "Gel"},
      {"Drip", "Gel"},            {"Volume_3D", "Gel"},     {"Motion_Mode", "Motion"},
      {"Motion", "Motion"},       {"Motion_Sens", "Motion"}, {"Motion_Decay", "Motion"},
      {"Debris", "Debris"},       {"Collide", "Debris"},    {"Ground", "Debris"},
      {"Material", "Debris"},     {"Edge_Smooth", "Body"},  {"Inertia", "Body"},
      {"Scope", "Input"},         {"Mask_Source", "Input"}, {"Luma_Key", "Input"},
      {"Render_Scale", "Quality"},
  };
  return table;
}

}  // namespace hosttest
