// What the framework's set-up makes of an effect's constructor choices.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include <string>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "framework/FXBase.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

// Holds a label that becomes the test's name, the choices handed to TestEffect, and then what the
// framework must make of them. The rows of kCases fill it by position, so a field put in the
// middle shifts the values of all of them.
struct SetupCase {
  const char* label;
  const char* source;
  // True gives the effect a Motion_Sens of its own; the set-up is then expected to leave out all
  // four of its motion controls, not just the one whose name is taken.
  bool ownMotionSens;
  int studio3D;
  int autoMaterial;
  int maskKind;
  // expectations
  bool motionSwitches;
  bool genericInertia;
  // Differs from autoMaterial where that is out of range: -3 must become 0 and 12 must become 9.
  int expectedAutoMaterial;
  float scopeDefault;
  float maskSourceDefault;
};

// The smallest effect that goes through the set-up: its own parameters first, then SetupEffect, so
// the framework's parameters are expected behind them in the list.
class TestEffect : public fx::FXBase {
 public:
  explicit TestEffect(const SetupCase& c) {
    AddParam(ParamRange::Create("Amount", 0.5f, {0.0f, 1.0f}));
    // Has to come before SetupEffect, which decides by the parameters already present whether to
    // add its motion controls.
    if (c.ownMotionSens) AddParam(ParamRange::Create("Motion_Sens", 0.3f, {0.0f, 1.0f}));
    SetupEffect(c.source, c.studio3D, c.autoMaterial, c.maskKind);
  }
};

// Names neither bodyVel nor inertia, so the text itself gives the set-up no reason to turn the
// generic inertia off.
const char* const kPlain = "void main() { fragColor = vec4(1.0); }\n";

// After the first two rows autoMaterial is 0 unless it is the value under test, and each row
// departs from the defaults in one choice, so a failing name points at its cause.
const SetupCase kCases[] = {
    {"plain", kPlain, false, 0, 4, 0, true, true, 4, 1, 0},
    {"own Motion_Sens", kPlain, true, 0, 4, 0, false, true, 4, 1, 0},
    // The switch reads the code: a comment naming either word leaves the
    // generic inertia on.
    {"bodyVel in a comment", "// bodyVel\nvoid main() {}\n", false, 0, 0, 0, true, true, 0, 1, 0},
    {"inertia in a comment", "/* inertia */ void main() {}\n", false, 0, 0, 0, true, true, 0, 1,
     0},
    {"bodyVel in code", "void main() { vec2 v = bodyVel(fxUV); } // moves\n", false, 0, 0, 0,
     true, false, 0, 1, 0},
    {"inertia in code after a block comment", "/* a\n b */ float inertia;\nvoid main() {}\n",
     false, 0, 0, 0, true, false, 0, 1, 0},
    {"Inertia capitalised still generic", "// Inertia\nvoid main() {}\n", false, 0, 0, 0, true,
     true, 0, 1, 0},
    {"studio3D on", kPlain, false, 1, 0, 0, true, true, 0, 1, 0},
    {"maskKind 1", kPlain, false, 0, 0, 1, true, true, 0, 1, 1},
    {"maskKind 2", kPlain, false, 0, 0, 2, true, true, 0, 0, 0},
    {"maskKind 7 acts as 0", kPlain, false, 0, 0, 7, true, true, 0, 1, 0},
    {"autoMaterial -3", kPlain, false, 0, -3, 0, true, true, 0, 1, 0},
    {"autoMaterial 12", kPlain, false, 0, 12, 0, true, true, 9, 1, 0},
};

// Keeps the order in which the effect lists its parameters, so comparing the result checks the
// order as well as the names.
std::vector<std::string> Names(const fx::FXBase& e) {
  std::vector<std::string> names;
  for (const auto& p : e.GetParams()) names.push_back(p->GetName());
  return names;
}

class SetupEffectTest : public ::testing::TestWithParam<SetupCase> {};

// Checks one set-up from three sides, the switches, the parameter list and the defines in the
// fragment text, so that none of them can drift from the others unnoticed.
TEST_P(SetupEffectTest, ParametersSwitchesAndDefines) {
  const SetupCase& c = GetParam();
  TestEffect effect(c);
  const fx::FrameworkSwitches& s = fx::Inspect(effect).Setup().switches;
  EXPECT_EQ(s.motionAnalysis, c.motionSwitches);
  EXPECT_EQ(s.motionReveal, c.motionSwitches);
  EXPECT_EQ(s.genericInertia, c.genericInertia);
  EXPECT_EQ(s.studio3D, c.studio3D != 0);
  EXPECT_FALSE(s.brand);
  EXPECT_EQ(fx::Inspect(effect).Setup().autoMaterial, c.expectedAutoMaterial);

  // Built in the order the set-up must keep: the effect's own, the motion controls, Studio_3D,
  // then the ten common ones. The "plain" row gives 1 + 4 + 10 = 15 names, "own Motion_Sens" 2 +
  // 10 = 12.
  std::vector<std::string> expected = {"Amount"};
  if (c.ownMotionSens) expected.push_back("Motion_Sens");
  if (c.motionSwitches)
    for (const char* n : {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"})
      expected.push_back(n);
  if (c.studio3D) expected.push_back("Studio_3D");
  for (const char* n : {"Debris", "Collide", "Ground", "Material", "Edge_Smooth", "Inertia",
                        "Scope", "Mask_Source", "Luma_Key", "Render_Scale"})
    expected.push_back(n);
  EXPECT_EQ(Names(effect), expected);

  EXPECT_FLOAT_EQ(effect.FindParam("Scope")->GetDefault(), c.scopeDefault);
  EXPECT_FLOAT_EQ(effect.FindParam("Mask_Source")->GetDefault(), c.maskSourceDefault);

  // The searches below hold exactly one blank between a define's name and its value, so the set-up
  // has to write them that way.
  const std::string& main = effect.GetFragmentText();
  EXPECT_NE(main.find(std::string("#define FX_GENERIC_INERTIA ") + (c.genericInertia ? "1" : "0")),
            std::string::npos);
  EXPECT_NE(main.find(std::string("#define FX_MAKE_3D ") + (c.studio3D ? "1" : "0")),
            std::string::npos);
  EXPECT_NE(main.find(std::string("#define FX_MOTION_REVEAL ") + (c.motionSwitches ? "1" : "0")),
            std::string::npos);
  EXPECT_NE(main.find("#define FX_BRAND 0"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupEffectTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SetupCase>& param) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "autoMaterial -3" becomes "autoMaterial__3". Labels must still
                           // differ after the replacement, because two tests of a suite can't
                           // share a name.
                           std::string name = param.param.label;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The body inertia pass runs for an effect that declares it, not for one
// whose text mentions it: a comment naming bodyInertia used to switch on its
// four draws.
class BodyInertiaEffect : public fx::FXBase {
 public:
  BodyInertiaEffect(const char* source, bool declared) {
    // Declared ahead of SetupEffect, so that the switches the set-up leaves behind can reflect it.
    if (declared) EnableBodyInertia();
    SetupEffect(source, /*studio3D=*/0, /*autoMaterial=*/0, /*maskKind=*/0);
  }
};

// In each row exactly one of the two switches is on: declaring the body inertia pass takes the
// place of the generic inertia, and a mere mention in the text changes neither.
TEST(SetupEffect, BodyInertiaIsTheEffectsDeclarationNotItsText) {
  const struct {
    const char* label;
    const char* source;
    bool declared;
    bool bodyInertia, genericInertia;
  } cases[] = {
      {"named in a comment", "// bodyInertia is not read here\nvoid main() {}\n", false, false,
       true},
      {"declared", kPlain, true, true, false},
      {"declared and read", "void main() { fragColor = vec4(bodyInertiaP(fxUV), 0.0, 1.0); }\n",
       true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BodyInertiaEffect effect(c.source, c.declared);
    EXPECT_EQ(fx::Inspect(effect).Setup().switches.bodyInertia, c.bodyInertia);
    EXPECT_EQ(fx::Inspect(effect).Setup().switches.genericInertia, c.genericInertia);
  }
}

// Works out the expected text from each name, so parameters added to the effect later are covered
// without a change here.
TEST(SetupEffect, DisplayNamesHaveBlanksWhereNamesHaveUnderscores) {
  Glorp glorp;
  for (const auto& p : glorp.GetParams()) {
    std::string shown = p->GetName();
    for (char& ch : shown)
      if (ch == '_') ch = ' ';
    EXPECT_EQ(p->GetDisplayName(), shown);
  }
  // A fixed pair beside the loop, which would also pass if no name held an underscore.
  EXPECT_EQ(glorp.FindParam("Vein_Scale")->GetDisplayName(), "Vein Scale");
}

TEST(SetupEffect, GlorpChoices) {
  Glorp glorp;
  // Counts the framework's parameters along with the effect's own, so adding or removing one on
  // either side changes this number.
  EXPECT_EQ(glorp.GetNumParams(), 25u);
  EXPECT_TRUE(fx::Inspect(glorp).Setup().pre.enabled);
  EXPECT_FLOAT_EQ(fx::Inspect(glorp).Setup().pre.scale, 0.5f);
  EXPECT_DOUBLE_EQ(fx::Inspect(glorp).Setup().pre.pixelBudget, 921600.0);
  EXPECT_FALSE(fx::Inspect(glorp).Setup().state.enabled);
  EXPECT_EQ(fx::Inspect(glorp).Setup().history.count, 0);
  EXPECT_EQ(fx::Inspect(glorp).Setup().autoMaterial, 4);
  EXPECT_FALSE(fx::Inspect(glorp).Setup().switches.genericInertia);
  EXPECT_TRUE(fx::Inspect(glorp).Setup().switches.bodyInertia);
  EXPECT_TRUE(fx::Inspect(glorp).Setup().switches.motionReveal);
  // The pass texts go with the flags above: pre is enabled and has a text, state is not and has
  // none.
  EXPECT_FALSE(fx::Inspect(glorp).Setup().preText.empty());
  EXPECT_TRUE(fx::Inspect(glorp).Setup().stateText.empty());
  // FindParam answers null for a name the effect doesn't have; Studio_3D exists only where the
  // effect asks for it.
  EXPECT_EQ(glorp.FindParam("Studio_3D"), nullptr);
}

// The framework puts its own parameters into host sections and leaves the
// effect's alone: they keep no group, the effect's current group, or the one
// a parameter was given before it was added, whatever group the framework
// uses for the same kind of control.
TEST(SetupEffect, FrameworkGroupsOnlyItsOwnParameters) {
  // Covers the three ways a parameter can come by its group: Amount is added before any group is
  // set, Extra while "Mine" is current, and Motion_Sens with a group already on it.
  class GroupedEffect : public fx::FXBase {
   public:
    explicit GroupedEffect(bool studio3D) {
      AddParam(ParamRange::Create("Amount", 0.5f, {0.0f, 1.0f}));
      SetParamGroup("Mine");
      AddParam(ParamRange::Create("Extra", 0.5f, {0.0f, 1.0f}));
      auto own = ParamRange::Create("Motion_Sens", 0.3f, {0.0f, 1.0f});
      // Set before AddParam while "Mine" is the current group, to show that the parameter's own
      // group wins.
      own->SetGroup("Own");
      AddParam(own);
      SetupEffect(kPlain, studio3D ? 1 : 0, 0, 0);
    }
  };
  for (bool studio3D : {false, true}) {
    SCOPED_TRACE(studio3D ? "with Studio_3D" : "without Studio_3D");
    GroupedEffect effect(studio3D);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Amount", ""},        {"Extra", "Mine"},       {"Motion_Sens", "Own"},
        {"Studio_3D", "Studio"},
        {"Debris", "Debris"},  {"Collide", "Debris"},   {"Ground", "Debris"},
        {"Material", "Debris"}, {"Edge_Smooth", "Body"}, {"Inertia", "Body"},
        {"Scope", "Input"},    {"Mask_Source", "Input"}, {"Luma_Key", "Input"},
        {"Render_Scale", "Quality"}};
    size_t checked = 0;
    for (const auto& [name, group] : expected) {
      const ffglqs::Param* p = effect.FindParam(name);
      // One table serves both runs: without studio3D the row must find no parameter, and it is
      // left out of the count.
      if (!studio3D && std::string(name) == "Studio_3D") {
        EXPECT_EQ(p, nullptr);
        continue;
      }
      ASSERT_NE(p, nullptr) << name;
      EXPECT_EQ(p->GetGroup(), group) << name;
      ++checked;
    }
    // Together with the lookups this shows that no parameter is missing from the table: 13 are
    // checked without Studio_3D and 14 with it.
    EXPECT_EQ(checked, effect.GetNumParams());
  }
}

// Host values arrive in the parameter's own range; out-of-range values are
// clamped (hosts round), values that are not numbers are refused.
TEST(Parameters, SetValueClampsAndRefusesNonFinite) {
  Glorp glorp;
  struct {
    const char* name;
    float set;
    bool accepted;
    // What GetValue must return afterwards. For a refused value that is the default the parameter
    // was reset to, as with Coverage, which stays at 1.
    float stored;
  } cases[] = {
      {"Vein_Scale", 5.0f, true, 5.0f},     {"Vein_Scale", 30.0f, true, 24.0f},
      {"Vein_Scale", -1.0f, true, 1.0f},    {"Flow", 1.0000001f, true, 1.0000001f},
      {"Palette", 3.0f, true, 3.0f},        {"Palette", 9.0f, true, 4.0f},
      {"Coverage", NAN, false, 1.0f},       {"Coverage", INFINITY, false, 1.0f},
      {"Motion_Decay", 1.0f, true, 0.99f},  {"Render_Scale", 2.4f, true, 2.4f},
  };
  for (const auto& c : cases) {
    ffglqs::Param* p = glorp.FindParam(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    // Several rows use the same parameter; without the reset a row would start from what the row
    // before it had stored.
    p->ResetToDefault();
    EXPECT_EQ(p->SetValue(c.set), c.accepted) << c.name;
    EXPECT_FLOAT_EQ(p->GetValue(), c.stored) << c.name << " set to " << c.set;
  }
}

TEST(Parameters, OptionDisplayTextIsTheLabel) {
  Glorp glorp;
  ffglqs::Param* palette = glorp.FindParam("Palette");
  EXPECT_EQ(palette->DisplayText(), "Violet");
  // A value between two elements still has to show one whole label, not a number.
  palette->SetValue(3.4f);
  EXPECT_EQ(palette->DisplayText(), "Gold");
  // Drip is no option, so its text is the value itself with two decimals.
  EXPECT_EQ(glorp.FindParam("Drip")->DisplayText(), "0.40");
}

}  // namespace
