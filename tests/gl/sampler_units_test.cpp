// The texture units of the framework's samplers come from one table
// (framework/SamplerUnits.h): every sampler the shared library declares for
// the effect's programs has a row, no two rows share a unit, and after a
// frame each sampler the frame bound holds its row's unit in the effect's
// program.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "effects/glorp/Glorp.h"
#include "framework/FXBase.h"
#include "framework/SamplerUnits.h"
#include "framework/ShaderAssembly.h"
#include "fxshaders.h"
#include "tests/gl/EffectFixture.h"
#include "tests/plugins/FacilityEffects.h"
#include "tests/plugins/FinishingEffects.h"

namespace {

// The names after "uniform sampler2D " in `text`.
std::vector<std::string> DeclaredSamplers(std::string_view text) {
  std::vector<std::string> names;
  const std::string_view key = "uniform sampler2D ";
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const size_t from = at + key.size();
    const size_t end = text.find_first_of("; ", from);
    names.emplace_back(text.substr(from, end - from));
  }
  return names;
}

const fx::SamplerUnit* Row(const std::string& sampler) {
  for (const fx::SamplerUnit& row : fx::units::kAll)
    if (sampler == row.sampler) return &row;
  return nullptr;
}

TEST(SamplerUnits, EveryLibrarySamplerHasARowAndNoTwoRowsShareAUnit) {
  fx::ShaderSwitches all;
  all.genericInertia = all.make3D = all.motionReveal = all.brand = true;
  const std::string texts[] = {std::string(fxglsl::common), fx::MainPreamble(all),
                               std::string(fxglsl::tile_vertex)};
  // The brand stage's samplers are the effect's own to bind (BindBrand).
  const std::set<std::string> effects = {"brandTex", "brandLogo"};
  size_t declared = 0;
  for (const std::string& text : texts)
    for (const std::string& sampler : DeclaredSamplers(text)) {
      if (effects.count(sampler)) continue;
      ++declared;
      EXPECT_NE(Row(sampler), nullptr) << sampler << " has no unit in the table";
    }
  // The scan finds what is there: the library's own samplers.
  EXPECT_GE(declared, 12u);
  std::set<unsigned> units;
  for (const fx::SamplerUnit& row : fx::units::kAll)
    EXPECT_TRUE(units.insert(row.unit).second) << row.sampler << " shares unit " << row.unit;
}

struct UnitCase {
  const char* what;
  std::function<std::unique_ptr<fx::FXBase>()> make;
  std::vector<std::pair<const char*, float>> settings;
  int width, height;
  // What a frame of this case binds and its program reads (Glorp reads no
  // motion or physics field: the compiler drops their samplers).
  std::vector<fx::SamplerUnit> bound;
};

using SamplerUnitsTest = gltest::EffectTest;

TEST_F(SamplerUnitsTest, EachSamplerAFrameBindsHoldsItsUnit) {
  namespace u = fx::units;
  const UnitCase cases[] = {
      {"Glorp, tiled", [] { return std::make_unique<Glorp>(); }, {}, 160, 90,
       {u::kInput, u::kMaskField, u::kStatic, u::kBodyInertia, u::kPre, u::kTiles}},
      {"Glorp, the reveal on", [] { return std::make_unique<Glorp>(); },
       {{"Motion_Mode", 1.0f}}, 160, 90,
       {u::kInput, u::kMaskField, u::kStatic, u::kBodyInertia, u::kPre, u::kReveal}},
      {"state", [] { return std::make_unique<testfx::StateCounter>(1); }, {}, 64, 36,
       {u::kState}},
      {"history", [] { return std::make_unique<testfx::HistoryEcho>(false); }, {}, 64, 36,
       {u::kEcho[0], u::kEcho[1], u::kEcho[2], u::kEcho[3]}},
      // Above 4,000,000 working pixels the generic inertia reads its field.
      {"generic inertia, large output", [] { return std::make_unique<testfx::GenericInertiaProbe>(); },
       {}, 2560, 1600, {u::kPhysField, u::kInertia}},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<fx::FXBase> effect = c.make();
    const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(c.width),
                                      static_cast<FFUInt32>(c.height)};
    ASSERT_EQ(effect->InitGL(&viewport), static_cast<FFUInt32>(FF_SUCCESS));
    for (const auto& [name, value] : c.settings) effect->FindParam(name)->SetValue(value);
    fxhost::HostFramebuffer fb;
    ASSERT_TRUE(fb.Create(static_cast<unsigned>(c.width), static_cast<unsigned>(c.height)));
    fxhost::InputTexture input;
    std::vector<uint8_t> picture(static_cast<size_t>(c.width) * c.height * 4, 0);
    // A small opaque block, so tiles of the performer exist.
    for (int y = c.height / 3; y < 2 * c.height / 3; ++y)
      for (int x = c.width / 3; x < 2 * c.width / 3; ++x)
        for (int ch = 0; ch < 4; ++ch) picture[(static_cast<size_t>(y) * c.width + x) * 4 + ch] = 200;
    ASSERT_TRUE(input.Upload(picture.data(), static_cast<unsigned>(c.width),
                             static_cast<unsigned>(c.height)));
    for (int f = 0; f < 2; ++f) ASSERT_EQ(Frame(*effect, &input, fb, 1.0 + f * 0.2), FF_SUCCESS);
    const GLuint program = effect->GetShader().GetGLID();
    for (const fx::SamplerUnit& row : c.bound) {
      const GLint location = glGetUniformLocation(program, row.sampler);
      ASSERT_GE(location, 0) << row.sampler << " is not read by the program";
      GLint unit = -1;
      glGetUniformiv(program, location, &unit);
      EXPECT_EQ(unit, static_cast<GLint>(row.unit)) << row.sampler;
    }
    effect->DeInitGL();
  }
}

}  // namespace
