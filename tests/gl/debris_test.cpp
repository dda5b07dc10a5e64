// The debris system inside the frame pipeline, on the built-in performer:
// when the debris passes run (and when they leave everything alone), what
// switching them off keeps, the controls and material row the programs are
// given, and the state the simulation leaves after real frames — births only
// on moving, visibly drawn edges, lives that end on time, dead slots that
// read zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "debris/DebrisMaterials.h"
#include "debris/DebrisPass.h"
#include "effects/glorp/Glorp.h"
#include "ffgl/FFGLScreenQuad.h"
#include "framework/EffectView.h"
#include "framework/PassScope.h"
#include "tests/gl/DebrisFields.h"
#include "tests/gl/EffectFixture.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

// The effect's debris pass, found by its type among the registered passes.
const fx::DebrisPass& DebrisPassOf(const fx::FXBase& effect) {
  const fx::DebrisPass* pass = fx::Inspect(effect).Find<fx::DebrisPass>();
  if (!pass) throw std::logic_error("the effect has no debris pass");
  return *pass;
}
const fx::DebrisState& DebrisOf(const fx::FXBase& effect) { return DebrisPassOf(effect).State(); }
bool AnyBuilt(const fx::FXBase& effect) {
  return !fx::Inspect::BuiltProgramsOf(DebrisPassOf(effect)).empty();
}
bool AllBuilt(const fx::FXBase& effect) {
  const fx::DebrisPass& pass = DebrisPassOf(effect);
  return fx::Inspect::BuiltProgramsOf(pass).size() == fx::Inspect::ProgramCountOf(pass);
}

using debristest::Field;
using debristest::kRenderFields;
using debristest::kSimulationFields;
using gltest::Texel;
using gltest::TexelGrid;

constexpr int kNone = 0, kAuto = 1, kViscous = 6, kSparks = 9;  // "Material" options
constexpr int kScaleFull = 1, kScaleHalf = 3;                     // "Render_Scale" options
constexpr int kSparksRow = 7;
constexpr double kFps = 20.0;

using Params = std::vector<std::pair<const char*, float>>;

// The 8-bit output, rows bottom-up.
using Bytes = std::vector<uint8_t>;

int LargestDifference(const Bytes& a, const Bytes& b) {
  int d = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? d : 256;
}

// A bilinear lookup clamped to the edge, as the passes read the fields.
Texel Sample(const TexelGrid& g, float u, float v) {
  const float x = u * g.width - 0.5f, y = v * g.height - 0.5f;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  const auto at = [&](int i, int j) -> const Texel& {
    return g.At(std::clamp(i, 0, g.width - 1), std::clamp(j, 0, g.height - 1));
  };
  Texel out{};
  for (int c = 0; c < 4; ++c)
    out[c] = (at(x0, y0)[c] * (1 - fx) + at(x0 + 1, y0)[c] * fx) * (1 - fy) +
             (at(x0, y0 + 1)[c] * (1 - fx) + at(x0 + 1, y0 + 1)[c] * fx) * fy;
  return out;
}

// The four state textures as the last frame left them (after the flip, the
// current buffers hold that frame's step).
struct StateReading {
  TexelGrid stage[4];

  explicit StateReading(const fx::DebrisState& d) {
    for (int s = 0; s < 4; ++s) stage[s] = gltest::ReadTarget(d.state[s][d.current]);
  }
  float Life(int i) const { return stage[1].At(i, 0)[0]; }
  bool Born(int i) const { return stage[2].At(i, 0)[2] > 0.5f; }
  int Live() const {
    int n = 0;
    for (int i = 0; i < fx::DebrisState::kPieces; ++i) n += Life(i) > 0.0f;
    return n;
  }
};

class DebrisTest : public gltest::EffectTest {
 protected:
  static constexpr int kW = 128, kH = 72;

  std::unique_ptr<Glorp> MakeGel(const Params& params, int w = kW, int h = kH) {
    auto gel = std::make_unique<Glorp>();
    for (const auto& p : params) {
      ffglqs::Param* param = gel->FindParam(p.first);
      EXPECT_NE(param, nullptr) << p.first;
      if (param) param->SetValue(p.second);
    }
    FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(w), static_cast<FFUInt32>(h)};
    EXPECT_EQ(gel->InitGL(&viewport), FF_SUCCESS);
    return gel;
  }

  // One frame of the performer at time t into `fb`.
  void PerformerFrame(fx::FXBase& gel, fxhost::HostFramebuffer& fb, double t) {
    const fxhost::Image picture =
        fxhost::FlippedRows(fxhost::RenderTestPerformer(t, static_cast<int>(fb.Width()),
                                                        static_cast<int>(fb.Height())));
    ASSERT_TRUE(input.Upload(picture.pixels.data(), fb.Width(), fb.Height()));
    ASSERT_EQ(Frame(gel, &input, fb, t), FF_SUCCESS) << "t = " << t;
  }

  fxhost::InputTexture input;
};

// ---- when debris runs

struct SwitchCase {
  const char* name;
  float material;
  float debris;
  float renderScale;
  bool runs;
};

TEST_F(DebrisTest, DebrisRunsOnlyWithAMaterialAndAmountAboveOneThousandth) {
  // The arm swinging: a frame where debris would have work to do.
  const double times[] = {0.40, 0.45, 0.50};
  const SwitchCase cases[] = {
      {"Material None", kNone, 0.35f, kScaleFull, false},
      {"Debris 0.001", kViscous, 0.001f, kScaleFull, false},
      {"Debris 0 on Auto", kAuto, 0.0f, kScaleFull, false},
      {"Debris just above 0.001", kViscous, 0.0011f, kScaleFull, true},
      // The effect drawn at half size, stretched by the debris render instead
      // of the upscale copy.
      {"render scale 50 %", kViscous, 0.0011f, kScaleHalf, true},
  };
  // The kit shares programs between the instances of a context; one kept
  // through the test spares every case compiling them again.
  const auto keepCompiled = MakeGel({});
  std::map<float, Bytes> reference;  // per render scale: debris absent
  const auto run = [&](const Params& params, fxhost::HostFramebuffer& fb) {
    auto gel = MakeGel(params);
    for (double t : times) PerformerFrame(*gel, fb, t);
    return gel;
  };
  for (float scale : {static_cast<float>(kScaleFull), static_cast<float>(kScaleHalf)}) {
    fxhost::HostFramebuffer fb;
    ASSERT_TRUE(fb.Create(kW, kH));
    auto gel = run({{"Material", kNone}, {"Debris", 0.0f}, {"Render_Scale", scale}}, fb);
    reference[scale] = fb.ReadPixels();
    gel->DeInitGL();
  }

  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    fxhost::HostFramebuffer fb;
    ASSERT_TRUE(fb.Create(kW, kH));
    auto gel = run(
        {{"Material", c.material}, {"Debris", c.debris}, {"Render_Scale", c.renderScale}}, fb);
    const fx::DebrisState& d = DebrisOf(*gel);
    const Bytes out = fb.ReadPixels();
    if (!c.runs) {
      EXPECT_FALSE(AnyBuilt(*gel));
      EXPECT_FALSE(d.stateMade);
      EXPECT_EQ(d.scene.Target(), nullptr);
      EXPECT_EQ(d.frameCounter, 0u);
      EXPECT_EQ(d.time, 0.0f);
      EXPECT_EQ(LargestDifference(out, reference[c.renderScale]), 0);
    } else {
      EXPECT_TRUE(AllBuilt(*gel));
      EXPECT_TRUE(d.stateMade);
      EXPECT_EQ(d.frameCounter, 3u);
      const int divisor = c.renderScale == kScaleHalf ? 2 : 1;
      ASSERT_NE(d.scene.Target(), nullptr);
      EXPECT_EQ(d.scene.Target()->Width(), kW / divisor);
      EXPECT_EQ(d.scene.Target()->Height(), kH / divisor);
      // Amount 0.0011 lets a slot try a birth on 0.07 % of frames: these
      // three frames have none, so the output is the effect alone.
      ASSERT_EQ(StateReading(d).Live(), 0) << "a piece was born: choose other frame times";
      // The effect goes through the RGBA8 scene target and the debris
      // render's lookup at the same uv as the path without debris: one 8-bit
      // step of filter rounding at most.
      EXPECT_LE(LargestDifference(out, reference[c.renderScale]), 1);
    }
    gel->DeInitGL();
  }
  keepCompiled->DeInitGL();
}

TEST_F(DebrisTest, SwitchedOffDebrisKeepsItsPiecesAndClocksUntilSwitchedOn) {
  fxhost::HostFramebuffer fb;
  ASSERT_TRUE(fb.Create(kW, kH));
  auto gel = MakeGel({{"Material", kSparks}, {"Debris", 1.0f}});
  const fx::DebrisState& d = DebrisOf(*gel);
  for (double t : {0.40, 0.45, 0.50}) PerformerFrame(*gel, fb, t);
  const StateReading before(d);
  ASSERT_GT(before.Live(), 0);
  const TexelGrid atlasBefore = gltest::ReadTarget(d.atlas);
  const uint32_t counter = d.frameCounter;
  const float time = d.time;
  const int current = d.current;

  gel->FindParam("Debris")->SetValue(0.0f);
  for (double t : {0.55, 0.60}) PerformerFrame(*gel, fb, t);
  EXPECT_EQ(d.frameCounter, counter);
  EXPECT_EQ(d.time, time);
  EXPECT_EQ(d.current, current);
  const StateReading off(d);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(off.stage[s].texels, before.stage[s].texels) << s;
  EXPECT_EQ(gltest::ReadTarget(d.atlas).texels, atlasBefore.texels);

  // Back on: the same pieces, one step older.
  gel->FindParam("Debris")->SetValue(1.0f);
  PerformerFrame(*gel, fb, 0.65);
  EXPECT_EQ(d.frameCounter, counter + 1);
  const StateReading on(d);
  const float mLife = fx::kDebrisMaterials[kSparksRow].mLife;
  int resumed = 0;
  for (int i = 0; i < fx::DebrisState::kPieces; ++i) {
    if (before.Life(i) <= 0.0f || on.Life(i) <= 0.0f) continue;
    ++resumed;
    const float factor = before.stage[2].At(i, 0)[3];
    EXPECT_NEAR(on.Life(i), before.Life(i) - fx::Inspect(*gel).FrameInterval() / (mLife * factor), 1e-5f)
        << "piece " << i;
  }
  EXPECT_GT(resumed, 0);
}

// The value a program holds in a uniform, read back from the program object.
float UniformValue(const fx::PassProgram& program, const char* name) {
  const GLint at = program[name];
  EXPECT_GE(at, 0) << program.name << " has no uniform " << name;
  GLfloat value = -1.0f;
  if (at >= 0) glGetUniformfv(program.Id(), at, &value);
  return value;
}

TEST_F(DebrisTest, DebrisProgramsGetTheControlsAndTheMaterialRow) {
  fxhost::HostFramebuffer fb;
  ASSERT_TRUE(fb.Create(kW, kH));
  // Half render scale gives a 64 x 36 scene.
  auto gel = MakeGel({{"Debris", 0.6f},
                      {"Collide", 0.5f},
                      {"Ground", 0.3f},
                      {"Inertia", 1.7f},
                      {"Render_Scale", kScaleHalf}});
  const fx::DebrisState& d = DebrisOf(*gel);
  const float aspect = 64.0f / 36.0f;
  // "Auto" is the gel's automatic material, "Viscous"; the other two have
  // most of the fields "Viscous" leaves at 0.
  const struct {
    const char* name;
    int option;
    int row;
  } materials[] = {{"Auto", kAuto, 4}, {"Gas Fire", 7, 5}, {"Leaf Paper", 4, 2}};
  double t = 0.40;
  bool drawn[fx::kDebrisShapeCount] = {};
  for (const auto& material : materials) {
    SCOPED_TRACE(material.name);
    gel->FindParam("Material")->SetValue(static_cast<float>(material.option));
    PerformerFrame(*gel, fb, t);
    t += 1.0 / kFps;
    const fx::DebrisMaterial& row = fx::kDebrisMaterials[material.row];
    const float dt = fx::Inspect(*gel).FrameInterval();
    const struct {
      const char* name;
      float value;
    } controls[] = {
        {"dt", dt},
        {"amount", 0.6f},
        {"inertia", 1.7f},
        {"seed", fx::DebrisSeed(d.frameCounter)},
        {"stage", 3.0f},
        {"aspect", aspect},
        {"useMotion", 1.0f},
        {"mCollide", row.mCollide * 0.5f},
        {"mFloor", 0.3f},
    };
    for (const auto& u : controls)
      EXPECT_FLOAT_EQ(UniformValue(d.simulation, u.name), u.value) << u.name;
    for (const Field& f : kSimulationFields)
      EXPECT_FLOAT_EQ(UniformValue(d.simulation, f.name), row.*f.value) << f.name;
    EXPECT_FLOAT_EQ(UniformValue(d.atlasProgram, "aspect"), aspect);
    // The render of the row's shape drew this frame, with every field its
    // shape reads (each program keeps only those); the renders of shapes not
    // picked so far never drew.
    const fx::PassProgram& render = d.render[row.mShape];
    EXPECT_FLOAT_EQ(UniformValue(render, "lastDt"), dt);
    EXPECT_FLOAT_EQ(UniformValue(render, "aspect"), aspect);
    if (render["ptime"] >= 0) {
      EXPECT_FLOAT_EQ(UniformValue(render, "ptime"), d.time);
    }
    for (const Field& f : kRenderFields) {
      if (render[f.name] < 0) continue;
      EXPECT_FLOAT_EQ(UniformValue(render, f.name), row.*f.value) << f.name;
    }
    drawn[row.mShape] = true;
    for (int shape = 0; shape < fx::kDebrisShapeCount; ++shape) {
      if (drawn[shape]) continue;
      EXPECT_EQ(UniformValue(d.render[shape], "aspect"), 0.0f) << d.render[shape].name;
    }
  }
}

// ---- the composite

// The render drawn over every pixel of the output with the inputs the last
// frame left (its programs keep their uniforms): what the composite, which
// draws each block of the output once (the render where a piece is listed,
// the effect copied or transparent black elsewhere), must give.
Bytes RenderEverywhere(const fx::DebrisState& d, int shape, int w, int h) {
  fx::RenderTarget target;
  EXPECT_TRUE(target.Make(w, h, GL_RGBA8));
  ffglex::FFGLScreenQuad quad;
  EXPECT_TRUE(quad.Initialise());
  const fx::PassProgram& r = d.render[shape];
  {
    fx::PassScope pass(target, r.Id());
    pass.textures.Bind(0, d.scene.Target()->Texture(), r["fxTex"]);
    pass.textures.Bind(1, d.atlas.Texture(), r["atlasTex"]);
    const char* const states[4] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};
    for (int s = 0; s < 4; ++s)
      pass.textures.Bind(static_cast<GLuint>(2 + s), d.state[s][d.current].Texture(), r[states[s]]);
    pass.textures.Bind(6, d.tileMap.Texture(), r["tileTex"]);
    pass.textures.Bind(8, d.sceneTiles.Texture(), r["sceneTiles"]);
    glUniform1i(r["fxTileMode"], 0);
    quad.Draw();
  }
  quad.Release();
  const TexelGrid texels = gltest::ReadTarget(target);
  target.Release();
  Bytes out;
  for (const Texel& t : texels.texels)
    for (float c : t) out.push_back(static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)));
  return out;
}

// Pieces crossing block edges, flying off the body and lying on the floor,
// at full and at half render scale (the effect stretched to the output):
// the composite is the render drawn everywhere, to the 8-bit rounding of a
// pixel's uv from another quad.
TEST_F(DebrisTest, TheCompositeIsTheRenderDrawnOverEveryPixel) {
  constexpr int kFragment = 2, kWater = 5;
  struct Case {
    const char* name;
    float material;
    float renderScale;
    int row;
  };
  const Case cases[] = {{"Sparks", kSparks, kScaleFull, kSparksRow},
                        {"Fragment", kFragment, kScaleFull, 0},
                        {"Water at half scale", kWater, kScaleHalf, 3}};
  constexpr int w = 320, h = 180;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fxhost::HostFramebuffer fb;
    ASSERT_TRUE(fb.Create(w, h));
    auto gel = MakeGel({{"Material", c.material}, {"Debris", 1.0f}, {"Render_Scale", c.renderScale}},
                       w, h);
    const fx::DebrisState& d = DebrisOf(*gel);
    int compared = 0, listedBlocks = 0;
    for (int f = 6; f <= 30; ++f) {
      PerformerFrame(*gel, fb, f / kFps);
      if (f < 14 || f % 4 != 0) continue;
      SCOPED_TRACE(::testing::Message() << "frame " << f);
      const Bytes out = fb.ReadPixels();
      const Bytes want = RenderEverywhere(d, fx::kDebrisMaterials[c.row].mShape, w, h);
      ASSERT_EQ(out.size(), want.size());
      int off = 0;
      for (size_t i = 0; i < out.size(); ++i)
        if (std::abs(out[i] - want[i]) > 1 && off++ < 3)
          ADD_FAILURE() << "pixel " << i / 4 % w << ", " << i / 4 / w << " channel " << i % 4
                        << ": " << int(out[i]) << " composited, " << int(want[i]) << " rendered";
      EXPECT_EQ(off, 0);
      for (const Texel& t : gltest::ReadTarget(d.tileMap).texels)
        listedBlocks += t != Texel{0, 0, 0, 0};
      ++compared;
    }
    EXPECT_EQ(compared, 4);
    EXPECT_GT(listedBlocks, 0) << "no piece was listed: nothing was composited";
    gel->DeInitGL();
  }
}

// Instances of one size share the scene target, which the main pass does not
// clear: what another instance left in it, outside the tiles this one's main
// pass draws, never shows in the pieces, their light or the picture.
TEST_F(DebrisTest, WhatASharedSceneTargetHeldDoesNotShow) {
  constexpr double kTimes[] = {0.40, 0.45, 0.50, 0.55, 0.60};
  const Params gelParams = {{"Material", kSparks}, {"Debris", 1.0f}};
  std::vector<Bytes> alone;
  {
    fxhost::HostFramebuffer fb;
    ASSERT_TRUE(fb.Create(kW, kH));
    auto gel = MakeGel(gelParams);
    for (double t : kTimes) {
      PerformerFrame(*gel, fb, t);
      alone.push_back(fb.ReadPixels());
    }
    gel->DeInitGL();
  }
  fxhost::HostFramebuffer fb, otherFb;
  ASSERT_TRUE(fb.Create(kW, kH));
  ASSERT_TRUE(otherFb.Create(kW, kH));
  // "Full Frame" draws every pixel of the shared target.
  auto other = MakeGel({{"Material", kSparks}, {"Debris", 1.0f}, {"Scope", 0.0f}});
  auto gel = MakeGel(gelParams);
  for (size_t i = 0; i < std::size(kTimes); ++i) {
    SCOPED_TRACE(::testing::Message() << "t = " << kTimes[i]);
    PerformerFrame(*other, otherFb, kTimes[i]);
    if (i == 0) {
      const TexelGrid left = gltest::ReadTarget(*DebrisOf(*other).scene.Target());
      int covered = 0;
      for (const Texel& t : left.texels) covered += t[3] > 0.1f;
      ASSERT_GT(covered, static_cast<int>(left.texels.size()) * 9 / 10)
          << "the other instance leaves too little in the target to show";
    }
    PerformerFrame(*gel, fb, kTimes[i]);
    ASSERT_EQ(DebrisOf(*gel).scene.RefCount(), 2) << "the scene target is not shared";
    EXPECT_EQ(LargestDifference(fb.ReadPixels(), alone[i]), 0);
  }
  other->DeInitGL();
  gel->DeInitGL();
}

// ---- the simulation on real frames

// What the simulation read this frame, read back after it.
struct Inputs {
  TexelGrid mask, motion, physics, scene, atlas;

  explicit Inputs(const fx::FXBase& gel) {
    const fx::FieldGroup& f = fx::Inspect(gel).Fields();
    mask = gltest::ReadTarget(f.mask.Current());
    motion = gltest::ReadTarget(f.motion.Current());
    physics = gltest::ReadTarget(f.physics.field[f.physics.current]);
    const fx::DebrisState& d = DebrisOf(gel);
    scene = gltest::ReadTarget(*d.scene.Target());
    atlas = gltest::ReadTarget(d.atlas);
  }
};

// Half-float fields and RGBA8 pictures read through llvmpipe's 8-bit filter
// weights: a filtered value can miss the exact blend by about 1/256 of the
// step between neighbours.
constexpr float kLookup = 0.01f;

TEST_F(DebrisTest, PiecesAreBornOnMovingEdgesAndLiveTheirLifetime) {
  fxhost::HostFramebuffer fb;
  ASSERT_TRUE(fb.Create(kW, kH));
  auto gel = MakeGel({{"Material", kSparks}, {"Debris", 1.0f}});
  const fx::DebrisState& d = DebrisOf(*gel);
  const fx::DebrisMaterial& m = fx::kDebrisMaterials[kSparksRow];
  const float aspect = static_cast<float>(kW) / kH;
  constexpr int n = fx::DebrisState::kPieces;

  // The swing, then (after a jump in time) the end of the side step and the
  // pause. Motion trails and the body velocity take about 0.1 s to fade once
  // the body stops at 3.5 s.
  std::vector<double> times;
  for (int f = 6; f <= 32; ++f) times.push_back(f / kFps);
  for (int f = 64; f <= 82; ++f) times.push_back(f / kFps);
  constexpr double kStill = 3.6;

  std::vector<float> lifeBefore(n, 0.0f), factor(n, 1.0f), age(n, 0.0f);
  int births = 0, stillBirths = 0, deathsOfAge = 0, keptTiles = 0;
  TexelGrid atlasBefore;
  for (double t : times) {
    SCOPED_TRACE(::testing::Message() << "t = " << t);
    PerformerFrame(*gel, fb, t);
    const float dt = fx::Inspect(*gel).FrameInterval();
    const StateReading state(d);
    ASSERT_EQ(state.stage[0].width, n);
    ASSERT_EQ(state.stage[0].height, 1);
    const Inputs in(*gel);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(::testing::Message() << "piece " << i);
      // A piece not born this frame keeps its atlas tile, texel for texel.
      if (!state.Born(i) && !atlasBefore.texels.empty()) {
        int changed = 0;
        for (int v = 0; v < 32; ++v)
          for (int u = 0; u < 32; ++u) {
            const int x = (i % 12) * 32 + u, y = (i / 12) * 32 + v;
            if (in.atlas.At(x, y) != atlasBefore.At(x, y)) ++changed;
          }
        EXPECT_EQ(changed, 0) << "atlas texels of a tile born earlier";
        ++keptTiles;
      }
      const float life = state.Life(i);
      EXPECT_GE(life, 0.0f) << "a dead slot reads life 0";
      if (state.Born(i)) {
        EXPECT_EQ(lifeBefore[i], 0.0f) << "born in a slot that was alive";
        EXPECT_EQ(life, 1.0f);
        ++births;
        if (t >= kStill) ++stillBirths;
        factor[i] = state.stage[2].At(i, 0)[3];
        age[i] = 0.0f;
        EXPECT_GE(factor[i], 0.6f);
        EXPECT_LE(factor[i], 1.4f);

        const Texel p = state.stage[0].At(i, 0);
        const float u = p[0], v = p[1];
        const Texel field = Sample(in.mask, u, v);
        EXPECT_LE(std::fabs(field[2] - 0.5f), 0.325f + kLookup) << "not on an edge";
        EXPECT_GE(Sample(in.motion, u, v)[0], 0.3f - kLookup) << "not moving";
        EXPECT_GE(Sample(in.scene, u, v)[3], 0.6f - kLookup) << "where the effect is not drawn";
        const Texel body = Sample(in.physics, u, v);
        EXPECT_GE(std::hypot(body[0] * 1.6f * aspect, body[1] * 1.6f), 0.15f - kLookup)
            << "the body is too slow there";
        // Its atlas tile's centre shows the effect at the birth point.
        const float size = state.stage[2].At(i, 0)[0];
        const float loc = 16.5f / 32.0f * 2.0f - 1.0f;
        const Texel cut = Sample(in.scene, u + loc * size / aspect, v + loc * size);
        const Texel tile = in.atlas.At((i % 12) * 32 + 16, (i / 12) * 32 + 16);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(tile[c], cut[c], kLookup) << "atlas channel " << c;
      } else if (lifeBefore[i] > 0.0f) {
        // Every step takes dt / (mLife x factor): no piece outlives
        // mLife x factor, and one that leaves the frame dies at once.
        age[i] += dt;
        const float expected = lifeBefore[i] - dt / (m.mLife * factor[i]);
        if (expected <= 0.0f) {
          EXPECT_EQ(life, 0.0f) << "alive " << age[i] << " s of " << m.mLife * factor[i];
          ++deathsOfAge;
        } else if (life > 0.0f) {
          EXPECT_NEAR(life, expected, 1e-5f);
        }
      } else {
        EXPECT_EQ(life, 0.0f) << "came alive without a birth";
      }
      lifeBefore[i] = life;
    }
    atlasBefore = in.atlas;
  }
  EXPECT_GT(births, 20);
  EXPECT_GT(keptTiles, 0);
  EXPECT_GT(deathsOfAge, 0);
  EXPECT_EQ(stillBirths, 0) << "pieces born off a still body";
}

TEST_F(DebrisTest, ResizeAndCleanWhileDebrisIsOnThenInitialiseAgain) {
  auto gel = MakeGel({{"Material", kSparks}, {"Debris", 1.0f}});
  const fx::DebrisState& d = DebrisOf(*gel);
  fxhost::HostFramebuffer fb;
  ASSERT_TRUE(fb.Create(kW, kH));
  for (double t : {0.40, 0.45, 0.50}) PerformerFrame(*gel, fb, t);
  ASSERT_GT(StateReading(d).Live(), 0);
  ASSERT_NE(d.scene.Target(), nullptr);
  ASSERT_EQ(d.scene.Target()->Width(), kW);

  // A new viewport while pieces fly: the scene target and the tile map follow
  // it, the pieces carry on.
  constexpr int kW2 = 200, kH2 = 90;
  FFGLViewportStruct bigger{0, 0, kW2, kH2};
  ASSERT_EQ(gel->Resize(&bigger), FF_SUCCESS);
  fxhost::HostFramebuffer fb2;
  ASSERT_TRUE(fb2.Create(kW2, kH2));
  PerformerFrame(*gel, fb2, 0.55);
  // The old target is released before the new one is taken, so the new one
  // may well sit at the old one's address: its size and the pool's count
  // tell that it was made again, not its address.
  ASSERT_NE(d.scene.Target(), nullptr);
  EXPECT_EQ(d.scene.Target()->Width(), kW2);
  EXPECT_EQ(d.scene.Target()->Height(), kH2);
  EXPECT_EQ(d.tileMap.Width(), 13);  // ceil(200 / 16)
  EXPECT_EQ(d.tileMap.Height(), 6);  // ceil(90 / 16)
  EXPECT_EQ(fx::PoolEntryCount(), 1u) << "the old scene target stayed in the pool";
  EXPECT_EQ(d.frameCounter, 4u);
  EXPECT_GT(StateReading(d).Live(), 0) << "the pieces did not survive the resize";

  // Clean with debris on: everything goes, the clocks stay.
  const float time = d.time;
  ASSERT_EQ(gel->DeInitGL(), FF_SUCCESS);
  EXPECT_FALSE(AnyBuilt(*gel));
  EXPECT_EQ(d.scene.Target(), nullptr);
  EXPECT_FALSE(d.stateMade || d.tileMap.Exists() || d.atlas.Exists() ||
               d.state[0][0].Exists());
  EXPECT_EQ(fx::PoolEntryCount(), 0u);
  const fx::FieldGroup& fields = fx::Inspect(*gel).Fields();
  EXPECT_FALSE(fields.rawA.Exists() || fields.mask.target[0].Exists() ||
               fields.physics.field[0].Exists() || fx::Inspect(*gel).Steps().stabiliser.Stabilised().target[0].Exists() ||
               fx::Inspect(*gel).Steps().pre.Target().Exists())
      << "the analysis targets outlived Clean";
  EXPECT_EQ(d.frameCounter, 4u);
  EXPECT_EQ(d.time, time);

  // Initialised again, the instance draws what a fresh one draws: pieces
  // start over (none is born off these still frames), so the output is the
  // effect alone, through the same scene target path.
  FFGLViewportStruct viewport{0, 0, kW, kH};
  ASSERT_EQ(gel->InitGL(&viewport), FF_SUCCESS);
  auto fresh = MakeGel({{"Material", kSparks}, {"Debris", 1.0f}});
  fxhost::HostFramebuffer freshFb;
  ASSERT_TRUE(freshFb.Create(kW, kH));
  for (double t : {3.6, 3.65, 3.7}) {
    SCOPED_TRACE(::testing::Message() << "t = " << t);
    PerformerFrame(*gel, fb, t);
    PerformerFrame(*fresh, freshFb, t);
    EXPECT_TRUE(d.simulation.Ready() && d.stateMade);
    EXPECT_EQ(StateReading(d).Live(), 0);
    EXPECT_EQ(StateReading(DebrisOf(*fresh)).Live(), 0);
    EXPECT_EQ(LargestDifference(fb.ReadPixels(), freshFb.ReadPixels()), 0);
  }
  EXPECT_EQ(d.frameCounter, 7u) << "the frame counter continues after Clean";
  fresh->DeInitGL();
  gel->DeInitGL();
}

}  // namespace
