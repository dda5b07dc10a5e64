// The three debris programs on hand-made state, drawn on llvmpipe through the
// GLSL harness: one simulation step (frame-rate independence, floor, walls,
// the body, the birth rules), the atlas capture, and the render's layering,
// floor shadow, glow and pixel snap.
//
// State is RGBA32F and read with texel fetches, so simulated values are exact
// up to float rounding; the fields are small RGBA32F textures whose filtered
// reads interpolate linearly.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "debris/DebrisMaterials.h"
#include "debris/DebrisState.h"
#include "fxshaders.h"
#include "tests/gl/DebrisFields.h"
#include "tests/gl/GlslHarness.h"

namespace {

using debristest::Field;
using debristest::kRenderFields;
using debristest::kSimulationFields;
using fx::kDebrisMaterials;
using glsltest::Binding;
using glsltest::Program;
using glsltest::SetFloat;
using glsltest::SetInt;
using glsltest::SetVec2;
using glsltest::Texel;
using glsltest::Texture;
using glsltest::ToString;

constexpr int kPieces = 96;
constexpr float kAspect = 16.0f / 9.0f;

enum Row { kFragment, kSolid, kLeaf, kWater, kViscous, kGasFire, kLight, kSparks, kSand, kDigital };

float MidSize(int row) {
  return 0.5f * (kDebrisMaterials[row].mSizeMin + kDebrisMaterials[row].mSizeMax);
}

// One piece as the four state textures hold it.
struct Piece {
  float x = 0, y = 0, vx = 0, vy = 0;             // stage 0
  float life = 0, grav = 0, ang = 0, spin = 0;     // stage 1
  float size = 0, sd = 0, born = 0, factor = 0;    // stage 2
  float z = 0, vz = 0, tilt = 0, tspd = 0;         // stage 3
};

using Pieces = std::vector<Piece>;
using StateTexels = std::array<std::vector<Texel>, 4>;

StateTexels Pack(const Pieces& pieces) {
  StateTexels s;
  for (const Piece& p : pieces) {
    s[0].push_back({p.x, p.y, p.vx, p.vy});
    s[1].push_back({p.life, p.grav, p.ang, p.spin});
    s[2].push_back({p.size, p.sd, p.born, p.factor});
    s[3].push_back({p.z, p.vz, p.tilt, p.tspd});
  }
  return s;
}

Pieces Unpack(const StateTexels& s) {
  Pieces pieces(kPieces);
  for (int i = 0; i < kPieces; ++i) {
    const Texel &a = s[0][i], &b = s[1][i], &c = s[2][i], &d = s[3][i];
    pieces[i] = {a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3],
                 c[0], c[1], c[2], c[3], d[0], d[1], d[2], d[3]};
  }
  return pieces;
}

// A live piece of middle size at rest, launched at (x, y).
Piece LivePiece(int row, float x, float y) {
  Piece p;
  p.x = x;
  p.y = y;
  p.life = 1.0f;
  p.size = MidSize(row);
  p.sd = 10.0f;
  p.factor = 1.0f;
  return p;
}

// GLSL's float hash, to pick a piece index the pixel material does not
// blink out at a given time.
float Fract(float v) { return v - std::floor(v); }
float H21(float px, float py) {
  px = Fract(px * 123.34f);
  py = Fract(py * 456.21f);
  const float d = px * (px + 45.32f) + py * (py + 45.32f);
  return Fract((px + d) * (py + d));
}

// What the simulation reads besides the state: this frame's effect, the
// physics, mask and motion fields.
struct World {
  Texture scene;
  Texture phys;
  Texture field;
  Texture motion;
};

// Nothing on screen: no body, no motion, a transparent effect.
World EmptyWorld() {
  return {Texture::Constant(8, 8, {0, 0, 0, 0}), Texture::Constant(8, 8, {0, 0, 0, 0}),
          Texture::Constant(8, 8, {0, 0, 0, 0}), Texture::Constant(8, 8, {0, 0, 0, 1})};
}

// A field whose large blur b is `b0 + slope * (x or y)`, linear between
// texel centres, with the mask channel r = `mask`.
Texture GradientField(float mask, float b0, float slopeX, float slopeY) {
  constexpr int n = 64;
  std::vector<Texel> texels;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float u = (i + 0.5f) / n, v = (j + 0.5f) / n;
      texels.push_back({mask, 0.5f, b0 + slopeX * u + slopeY * v, 0.3f});
    }
  return Texture(n, n, texels);
}

template <size_t N>
void SetFields(const Program& p, const fx::DebrisMaterial& m, const Field (&fields)[N]) {
  for (const Field& f : fields) SetFloat(p, f.name, m.*f.value);
}

// The render of one shape keeps only the uniforms its shape reads; the
// pipeline sets them all.
void SetIfRead(const Program& p, const char* name, float v) {
  if (p.Location(name) >= 0) SetFloat(p, name, v);
}

// The four state textures of `pieces`.
std::vector<Texture> StateTextures(const Pieces& pieces) {
  std::vector<Texture> state;
  for (const auto& texels : Pack(pieces)) state.emplace_back(kPieces, 1, texels, GL_NEAREST);
  return state;
}

struct SimSettings {
  int row = kFragment;
  float dt = 1.0f / 60.0f;
  float amount = 0.0f;
  float inertia = 1.0f;
  uint32_t frame = 1;  // seeds the step's randomness the way the pipeline does
  float useMotion = 1.0f;
  float collide = 1.0f;
  float ground = 1.0f;
};

class DebrisProgramTest : public glsltest::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    std::string log;
    ASSERT_TRUE(sim.Build(glsltest::PassVertexText(),
                          fx::WithSceneReads(fx::WithFloor(fxglsl::debris_sim)), &log))
        << log;
    ASSERT_TRUE(
        atlas.Build(std::string(fxglsl::debris_atlas_vertex), fx::WithSceneReads(fxglsl::debris_atlas),
                    &log))
        << log;
    const std::string renderText = fx::WithSceneReads(fx::WithFloor(fxglsl::debris_render));
    for (int shape = 0; shape < fx::kDebrisShapeCount; ++shape)
      ASSERT_TRUE(render[shape].Build(glsltest::PassVertexText(),
                                      fx::DebrisShapeText(renderText, shape), &log))
          << "shape " << shape << ": " << log;
    ASSERT_TRUE(tiles.Build(glsltest::PassVertexText(), fx::DebrisTilesText(renderText), &log))
        << log;
  }

  // One frame of the simulation: the pipeline's four draws, one per stage.
  Pieces Step(const World& world, const Pieces& in, const SimSettings& s) const {
    const std::vector<Texture> state = StateTextures(in);
    const fx::DebrisMaterial& m = kDebrisMaterials[s.row];
    const std::vector<Binding> bindings = {
        {0, world.scene.Id(), "fxTex"},  {1, state[0].Id(), "s0Tex"},
        {2, state[1].Id(), "s1Tex"},     {3, state[2].Id(), "s2Tex"},
        {4, world.phys.Id(), "physTex"}, {5, world.field.Id(), "fieldTex"},
        {6, world.motion.Id(), "motionTex"}, {7, state[3].Id(), "s3Tex"}};
    StateTexels out;
    for (int stage = 0; stage < 4; ++stage)
      out[stage] = glsltest::Draw(sim, kPieces, 1, bindings, [&](const Program& p) {
        SetFloat(p, "dt", s.dt);
        SetFloat(p, "amount", s.amount);
        SetFloat(p, "inertia", s.inertia);
        SetFloat(p, "seed", fx::DebrisSeed(s.frame));
        SetFloat(p, "stage", static_cast<float>(stage));
        SetFloat(p, "aspect", kAspect);
        SetFloat(p, "useMotion", s.useMotion);
        SetFields(p, m, kSimulationFields);
        SetFloat(p, "mCollide", m.mCollide * s.collide);
        SetFloat(p, "mFloor", s.ground);
      });
    return Unpack(out);
  }

  Program sim, atlas, tiles;
  Program render[fx::kDebrisShapeCount];  // one per shape
};

// ---- simulation

// Float rounding of 36 steps of position updates of order 1: a few 1e-6. A
// step-wise (Euler) drag would differ between 30 and 60 fps by about 1e-2
// on this flight.
constexpr double kFlightTolerance = 1e-4;

TEST_F(DebrisProgramTest, ExactDragMakesTheFlightTheSameAt30And60Fps) {
  const World world = EmptyWorld();
  // "Sparks" has gravity, drag and no turbulence; Collide 0 keeps the floor
  // and walls out of the flight.
  Piece launch = LivePiece(kSparks, 0.15f, 0.3f);
  launch.vx = 0.9f;
  launch.vy = 1.6f;
  launch.grav = 2.2f;
  launch.factor = 1.4f;
  constexpr double kFlight = 0.6;

  Piece end[2];
  const int rates[2] = {30, 60};
  for (int r = 0; r < 2; ++r) {
    Pieces pieces(kPieces);
    pieces[0] = launch;
    const int steps = static_cast<int>(std::lround(kFlight * rates[r]));
    for (int k = 0; k < steps; ++k) {
      SimSettings s;
      s.row = kSparks;
      s.dt = 1.0f / static_cast<float>(rates[r]);
      s.frame = static_cast<uint32_t>(k + 1);
      s.collide = 0.0f;
      pieces = Step(world, pieces, s);
    }
    end[r] = pieces[0];
  }

  // dv/dt = -g y - v / tau from the launch, in closed form.
  const double tau = kDebrisMaterials[kSparks].mTau, g = launch.grav, t = kFlight;
  const double k = std::exp(-t / tau), gv = -g * tau;
  const double x = launch.x + launch.vx * tau * (1 - k);
  const double y = launch.y + gv * t + (launch.vy - gv) * tau * (1 - k);
  const double vx = launch.vx * k, vy = gv + (launch.vy - gv) * k;
  const double life = 1 - t / (kDebrisMaterials[kSparks].mLife * launch.factor);
  for (const Piece& p : end) {
    EXPECT_NEAR(p.x, x, kFlightTolerance);
    EXPECT_NEAR(p.y, y, kFlightTolerance);
    EXPECT_NEAR(p.vx, vx, kFlightTolerance);
    EXPECT_NEAR(p.vy, vy, kFlightTolerance);
    EXPECT_NEAR(p.life, life, kFlightTolerance);
  }
  EXPECT_NEAR(end[0].x, end[1].x, kFlightTolerance);
  EXPECT_NEAR(end[0].y, end[1].y, kFlightTolerance);
}

// A field with the body everywhere, its large blur rising to the right: the
// outward normal points left (-x).
World BodyWorld() {
  World w = EmptyWorld();
  w.field = GradientField(1.0f, 0.2f, 0.6f, 0.0f);
  return w;
}

struct StepCase {
  const char* name;
  int row;
  float collide;
  float ground;
  bool body;
  Piece piece;
  std::function<void(const Piece& before, const Piece& after)> expect;
};

Piece With(Piece p, const std::function<void(Piece&)>& change) {
  change(p);
  return p;
}

TEST_F(DebrisProgramTest, FloorWallsAndBodyInOneStep) {
  constexpr float dt = 1.0f / 60.0f;
  const auto falling = [](int row, float grav) {
    return With(LivePiece(row, 0.5f, 0.02f), [grav](Piece& p) {
      p.vx = 0.3f;
      p.vy = -1.0f;
      p.grav = grav;
    });
  };
  const auto floorLine = [](const Piece& p) {
    return fx::debris_floor::kLine.value + 0.5f * p.size;
  };
  const auto landsOnFloor = [&](const Piece& before, const Piece& after) {
    EXPECT_FLOAT_EQ(after.y, floorLine(before));
  };
  const auto fallsThrough = [&](const Piece& before, const Piece& after) {
    EXPECT_LT(after.y, before.y);
    EXPECT_GT(after.life, 0.0f);
  };
  const auto movingRight = [](int row, float x) {
    return With(LivePiece(row, x, 0.5f), [](Piece& p) { p.vx = 1.0f; });
  };
  // Into the body (to the right), old enough to collide (age 0.18 s).
  const auto intoBody = [](float life, float z) {
    return With(LivePiece(kFragment, 0.6f, 0.5f), [life, z](Piece& p) {
      p.vx = 0.5f;
      p.life = life;
      p.z = z;
    });
  };
  const float oldLife = 1.0f - 0.18f / kDebrisMaterials[kFragment].mLife;
  const auto passesBody = [](const Piece& before, const Piece& after) {
    EXPECT_GT(after.vx, 0.9f * before.vx);
    EXPECT_GT(after.x, before.x);
  };

  const StepCase cases[] = {
      {"without restitution a piece stops bouncing at once", kViscous, 1, 1, false,
       falling(kViscous, 4.9f),
       [&](const Piece& before, const Piece& after) {
         EXPECT_FLOAT_EQ(after.y, floorLine(before));
         EXPECT_EQ(after.vy, 0.0f);
         EXPECT_LT(after.vx, 0.5f * before.vx);  // friction on impact and sliding
         EXPECT_GT(after.vx, 0.0f);
       }},
      {"a bouncy piece bounces", kSolid, 1, 1, false, falling(kSolid, 4.9f),
       [&](const Piece& before, const Piece& after) {
         EXPECT_FLOAT_EQ(after.y, floorLine(before));
         EXPECT_GT(after.vy, 0.3f);
       }},
      {"Ground 0.5 has no floor", kViscous, 1, 0.5f, false, falling(kViscous, 4.9f), fallsThrough},
      {"Ground 0.51 has a floor", kViscous, 1, 0.51f, false, falling(kViscous, 4.9f), landsOnFloor},
      {"Collide 0 has no floor", kViscous, 0, 1, false, falling(kViscous, 4.9f), fallsThrough},
      {"a rising piece ignores the floor", kGasFire, 1, 1, false, falling(kGasFire, -0.9f),
       fallsThrough},
      {"a weakly falling piece ignores the floor", kFragment, 1, 1, false,
       falling(kFragment, 0.05f), fallsThrough},
      {"the right wall bounces", kSolid, 1, 1, false, movingRight(kSolid, 0.999f),
       [](const Piece&, const Piece& after) {
         EXPECT_EQ(after.x, 1.0f);
         EXPECT_LT(after.vx, 0.0f);
         EXPECT_NEAR(after.vx, -kDebrisMaterials[kSolid].mRest, 0.01f);
       }},
      {"Collide 0 passes the wall", kSolid, 0, 1, false, movingRight(kSolid, 0.999f),
       [](const Piece& before, const Piece& after) {
         EXPECT_GT(after.x, before.x);
         EXPECT_GT(after.life, 0.0f);
       }},
      {"Collide 0 dies 0.2 beyond the edge", kSolid, 0, 1, false, movingRight(kSolid, 1.195f),
       [](const Piece&, const Piece& after) { EXPECT_EQ(after.life, 0.0f); }},
      {"\"Light\" passes the wall at Collide 1", kLight, 1, 1, false, movingRight(kLight, 0.999f),
       [](const Piece& before, const Piece& after) {
         EXPECT_GT(after.x, 1.0f);
         EXPECT_GT(after.vx, 0.9f * before.vx);
       }},
      {"leaving through the top kills", kFragment, 1, 1, false,
       With(LivePiece(kFragment, 0.5f, 1.349f), [](Piece& p) { p.vy = 1.0f; }),
       [](const Piece&, const Piece& after) { EXPECT_EQ(after.life, 0.0f); }},
      {"a piece old enough bounces off the body", kFragment, 1, 1, true, intoBody(oldLife, 0.0f),
       [](const Piece& before, const Piece& after) {
         // The restitution's share of the speed into the surface (after this
         // step's drag), and pushed back out to the left.
         const float tau = kDebrisMaterials[kFragment].mTau;
         EXPECT_NEAR(after.vx, -kDebrisMaterials[kFragment].mRest * before.vx * std::exp(-dt / tau),
                     1e-4f);
         EXPECT_LT(after.x, before.x + before.vx * dt - 0.002f);
       }},
      {"a fresh piece leaves the body it was born on", kFragment, 1, 1, true,
       intoBody(1.0f, 0.0f), passesBody},
      {"a piece off the body's depth passes it", kFragment, 1, 1, true, intoBody(oldLife, 0.3f),
       passesBody},
      {"Collide 0 passes the body", kFragment, 0, 1, true, intoBody(oldLife, 0.0f), passesBody},
      {"a slot that never lived keeps its zeros, lifetime factor 1", kFragment, 1, 1, true,
       Piece{},
       [](const Piece&, const Piece& after) {
         const Piece expected = With(Piece{}, [](Piece& p) { p.factor = 1.0f; });
         const StateTexels got = Pack({after}), want = Pack({expected});
         for (int s = 0; s < 4; ++s)
           EXPECT_EQ(got[s][0], want[s][0]) << "stage " << s << ": " << ToString(got[s][0]);
       }},
      {"a dead slot keeps its lifetime factor", kFragment, 1, 1, false,
       With(Piece{}, [](Piece& p) { p.factor = 1.2f; }),
       [](const Piece&, const Piece& after) {
         EXPECT_EQ(after.factor, 1.2f);
         EXPECT_EQ(after.born, 0.0f);
       }},
  };
  const World empty = EmptyWorld(), body = BodyWorld();
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pieces pieces(kPieces);
    pieces[7] = c.piece;
    SimSettings s;
    s.row = c.row;
    s.dt = dt;
    s.collide = c.collide;
    s.ground = c.ground;
    const Pieces after = Step(c.body ? body : empty, pieces, s);
    c.expect(c.piece, after[7]);
    for (int i = 0; i < kPieces; ++i)
      if (i != 7) {
        EXPECT_EQ(after[i].life, 0.0f) << "piece " << i << " came alive";
      }
  }
}

enum class Edge { FacingDown, FacingUp, Inside };

struct BirthCase {
  const char* name;
  int row;
  float amount;
  float effectAlpha;
  Edge edge;
  float motion;
  float useMotion;
  float bodySpeed;  // body velocity along x, uv per second
  int fewest, most;  // births among 96 dead slots
  bool drips;
};

TEST_F(DebrisProgramTest, BirthsOnlyOnVisibleMovingEdges) {
  // Chance per dead slot amount * 0.6 * mSpawn, at most 0.95, and every
  // candidate passes in the fitting cases: the counts are binomial draws of
  // a fixed hash, given with a margin of several standard deviations.
  const BirthCase cases[] = {
      {"moving edge", kSparks, 1, 1, Edge::FacingDown, 1, 1, 0.3f, 80, 95, false},
      {"chance amount * 0.6 * mSpawn", kFragment, 0.5f, 1, Edge::FacingDown, 1, 1, 0.3f, 15, 45,
       false},
      {"chance capped at 0.95", kSand, 1, 1, Edge::FacingDown, 1, 1, 0.3f, 80, 95, false},
      {"amount 0", kSparks, 0, 1, Edge::FacingDown, 1, 1, 0.3f, 0, 0, false},
      {"effect not visibly drawn", kSparks, 1, 0.55f, Edge::FacingDown, 1, 1, 0.3f, 0, 0, false},
      {"inside the body, off the edge", kSparks, 1, 1, Edge::Inside, 1, 1, 0.3f, 0, 0, false},
      {"too little motion", kSparks, 1, 1, Edge::FacingDown, 0.25f, 1, 0.3f, 0, 0, false},
      {"motion not read without motion analysis", kSparks, 1, 1, Edge::FacingDown, 0.25f, 0,
       0.3f, 80, 95, false},
      {"still body", kSparks, 1, 1, Edge::FacingDown, 1, 1, 0.0f, 0, 0, false},
      {"still body drips off a downward edge", kWater, 1, 1, Edge::FacingDown, 1, 1, 0.0f, 8, 40,
       true},
      {"still body: no drips off an upward edge", kWater, 1, 1, Edge::FacingUp, 1, 1, 0.0f, 0, 0,
       false},
  };
  for (const BirthCase& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    world.scene = Texture::Constant(8, 8, {0.4f * c.effectAlpha, 0.3f * c.effectAlpha,
                                           0.2f * c.effectAlpha, c.effectAlpha});
    world.phys = Texture::Constant(8, 8, {c.bodySpeed, 0, 0, 0});
    // The large blur across an edge, rising into the body.
    if (c.edge == Edge::FacingDown) world.field = GradientField(0.5f, 0.3f, 0.0f, 0.4f);
    if (c.edge == Edge::FacingUp) world.field = GradientField(0.5f, 0.7f, 0.0f, -0.4f);
    if (c.edge == Edge::Inside) world.field = GradientField(1.0f, 0.9f, 0.0f, 0.0f);
    world.motion = Texture::Constant(8, 8, {c.motion, 0, 0, 1});
    SimSettings s;
    s.row = c.row;
    s.amount = c.amount;
    s.useMotion = c.useMotion;
    s.frame = 17;
    const Pieces after = Step(world, Pieces(kPieces), s);

    const fx::DebrisMaterial& m = kDebrisMaterials[c.row];
    int births = 0;
    for (int i = 0; i < kPieces; ++i) {
      const Piece& p = after[i];
      SCOPED_TRACE(::testing::Message() << "piece " << i);
      if (p.born == 0.0f) {
        EXPECT_EQ(p.life, 0.0f);
        EXPECT_EQ(p.factor, 1.0f);
        continue;
      }
      ++births;
      EXPECT_EQ(p.born, 1.0f);
      EXPECT_EQ(p.life, 1.0f);
      EXPECT_EQ(p.z, 0.0f);
      EXPECT_EQ(p.ang, 0.0f);
      EXPECT_EQ(p.tilt, 0.0f);
      EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) << p.x << ", " << p.y;
      EXPECT_GE(p.size, 0.4f * m.mSizeMin * 0.9999f);
      EXPECT_LE(p.size, 2.0f * m.mSizeMax * 1.0001f);
      EXPECT_GE(p.factor, 0.6f);
      EXPECT_LE(p.factor, 1.4f);
      EXPECT_GE(p.sd, 0.0f);
      EXPECT_LT(p.sd, 97.0f);
      // A floating material draws its own small gravity.
      const bool floating = m.mG >= 0.0f && m.mG < 0.5f;
      EXPECT_GE(p.grav, floating ? 0.02f : 0.8f * m.mG * 0.9999f);
      EXPECT_LE(p.grav, floating ? 0.14f : 1.2f * m.mG * 1.0001f);
      if (c.drips) {
        EXPECT_EQ(p.vx, 0.0f);
        EXPECT_FLOAT_EQ(p.vy, -0.05f);
        EXPECT_EQ(p.vz, 0.0f);
      }
    }
    EXPECT_GE(births, c.fewest);
    EXPECT_LE(births, c.most);
  }
}

// ---- atlas

TEST_F(DebrisProgramTest, AtlasCapturesTheEffectAroundEachBirth) {
  // The effect's colour is its own uv, so a tile shows where it was cut from.
  constexpr int W = 160, H = 90;
  std::vector<Texel> uvPicture;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) uvPicture.push_back({(x + 0.5f) / W, (y + 0.5f) / H, 0.25f, 1.0f});
  const Texture scene(W, H, uvPicture);
  // One instance a piece, as the pipeline draws it: the tiles of pieces not
  // born this frame are left alone and keep the harness's unwritten value.
  const Texel previous = {-1.0f, -1.0f, -1.0f, -1.0f};

  Pieces pieces(kPieces);
  const auto bornWithSize = [](float size) {
    return [size](Piece& p) {
      p.size = size;
      p.born = 1;
    };
  };
  pieces[13] = With(LivePiece(kFragment, 0.4f, 0.6f), bornWithSize(0.05f));
  // Reaches past the bottom right corner: the capture repeats the edge.
  pieces[95] = With(LivePiece(kFragment, 0.98f, 0.02f), bornWithSize(0.06f));
  // Alive but born on an earlier frame: keeps its old tile.
  pieces[50] = LivePiece(kFragment, 0.5f, 0.5f);
  const std::vector<Texture> state = StateTextures(pieces);
  const std::vector<Texel> out = glsltest::Draw(
      atlas, 384, 256,
      {{0, scene.Id(), "fxTex"}, {2, state[0].Id(), "s0Tex"}, {3, state[2].Id(), "s2Tex"}},
      [](const Program& p) { SetFloat(p, "aspect", kAspect); }, kPieces);

  // Linear interpolation of a linear ramp is exact up to llvmpipe's filter
  // weights, a few 1e-6 here.
  constexpr float kTolerance = 1e-4f;
  for (int i : {13, 50, 95}) {
    const int tx = i % 12, ty = i / 12;
    for (int v = 0; v < 32; ++v)
      for (int u = 0; u < 32; ++u) {
        const Texel& got = out[static_cast<size_t>(ty * 32 + v) * 384 + tx * 32 + u];
        Texel want = previous;
        if (pieces[i].born > 0.5f) {
          const float lx = (u + 0.5f) / 32 * 2 - 1, ly = (v + 0.5f) / 32 * 2 - 1;
          const float sx = pieces[i].x + lx * pieces[i].size / kAspect;
          const float sy = pieces[i].y + ly * pieces[i].size;
          want = {std::clamp(sx, 0.5f / W, 1 - 0.5f / W), std::clamp(sy, 0.5f / H, 1 - 0.5f / H),
                  0.25f, 1.0f};
        }
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_NEAR(got[ch], want[ch], kTolerance)
              << "piece " << i << " tile texel (" << u << ", " << v << "): " << ToString(got)
              << ", want " << ToString(want);
      }
  }
}

// ---- render

constexpr int kRenderW = 240, kRenderH = 135;  // aspect 16:9
constexpr float kLastDt = 1.0f / 60.0f;

struct Picture {
  std::vector<Texel> texels;
  const Texel& At(int x, int y) const { return texels[static_cast<size_t>(y) * kRenderW + x]; }
  // The pixel centre in aspect space.
  static float Px(int x) { return (x + 0.5f) / kRenderW * kAspect; }
  static float Py(int y) { return (y + 0.5f) / kRenderH; }
};

float MaxRgb(const Texel& t) { return std::max({t[0], t[1], t[2]}); }

std::vector<Texel> Filled(const Texel& colour, int w = kRenderW, int h = kRenderH) {
  return std::vector<Texel>(static_cast<size_t>(w) * h, colour);
}

// 12 x 8 tiles of 32 x 32: every tile `others`, tile `piece` its own colour.
Texture AtlasWith(const Texel& others, int piece = -1, const Texel& own = {}) {
  std::vector<Texel> texels = Filled(others, 384, 256);
  if (piece >= 0)
    for (int v = 0; v < 32; ++v)
      for (int u = 0; u < 32; ++u)
        texels[static_cast<size_t>((piece / 12) * 32 + v) * 384 + (piece % 12) * 32 + u] = own;
  return Texture(384, 256, texels);
}

// Blocks of the tile map at the render size.
const fx::Size kBlocks = fx::DebrisTileCount({kRenderW, kRenderH}, fx::DebrisState::kTile);

// A tile map that lists every piece in every block: the render then visits
// all 96, as it would with no tile map at all.
Texture EveryPieceTiles() {
  const float all = 16777215.0f;  // 24 bits
  return Texture(kBlocks.width, kBlocks.height,
                 std::vector<Texel>(static_cast<size_t>(kBlocks.width) * kBlocks.height,
                                    Texel{all, all, all, all}),
                 GL_NEAREST);
}

class DebrisRenderTest : public DebrisProgramTest {
 protected:
  // The tile pass of the pipeline for `pieces`.
  Texture TilesFor(int row, const std::vector<Texture>& state) const {
    return Texture(kBlocks.width, kBlocks.height, TileTexels(row, state), GL_NEAREST);
  }

  // Its blocks, row by row from the bottom.
  std::vector<Texel> TileTexels(int row, const std::vector<Texture>& state) const {
    const fx::DebrisMaterial& m = kDebrisMaterials[row];
    return glsltest::Draw(
        tiles, kBlocks.width, kBlocks.height,
        {{0, state[0].Id(), "s0Tex"},
         {1, state[2].Id(), "s2Tex"},
         {2, state[3].Id(), "s3Tex"},
         {3, state[1].Id(), "s1Tex"}},
        [&](const Program& p) {
          SetFloat(p, "lastDt", kLastDt);
          SetFloat(p, "aspect", kAspect);
          SetFloat(p, "mStretch", m.mStretch);
          SetFloat(p, "mExpand", m.mExpand);
          SetFloat(p, "mFlutA", m.mFlutA);
          SetFloat(p, "mFlutW", m.mFlutW);
          SetFloat(p, "mQuant", m.mQuant);
          SetFloat(p, "mTwinkle", m.mTwinkle);
          SetInt(p, "mShape", m.mShape);
          SetVec2(p, "tileCount", static_cast<float>(kBlocks.width),
                  static_cast<float>(kBlocks.height));
          SetVec2(p, "pixelUV", 1.0f / kRenderW, 1.0f / kRenderH);
        });
  }

  // The render, with the tile map of the pipeline unless `tileMap` is given.
  Picture Render(int row, const std::vector<Texel>& effect, const Texture& atlasTexture,
                 const Pieces& pieces, float ptime = 0.5f,
                 const Texture* tileMap = nullptr) const {
    const Texture scene(kRenderW, kRenderH, effect);
    const std::vector<Texture> state = StateTextures(pieces);
    const Texture computed = TilesFor(row, state);
    const fx::DebrisMaterial& m = kDebrisMaterials[row];
    Picture out;
    out.texels = glsltest::Draw(
        render[m.mShape], kRenderW, kRenderH,
        {{0, scene.Id(), "fxTex"},
         {1, atlasTexture.Id(), "atlasTex"},
         {2, state[0].Id(), "s0Tex"},
         {3, state[1].Id(), "s1Tex"},
         {4, state[2].Id(), "s2Tex"},
         {5, state[3].Id(), "s3Tex"},
         {6, (tileMap ? *tileMap : computed).Id(), "tileTex"}},
        [&](const Program& p) {
          SetFloat(p, "lastDt", kLastDt);
          SetFloat(p, "aspect", kAspect);
          SetIfRead(p, "ptime", ptime);
          for (const Field& f : kRenderFields) SetIfRead(p, f.name, m.*f.value);
          SetVec2(p, "tileCount", static_cast<float>(kBlocks.width),
                  static_cast<float>(kBlocks.height));
        });
    // Whatever the state, the output is valid premultiplied colour.
    for (const Texel& t : out.texels) {
      EXPECT_LE(MaxRgb(t), t[3]) << ToString(t);
      EXPECT_GE(std::min({t[0], t[1], t[2]}), 0.0f) << ToString(t);
    }
    return out;
  }
};

// Pixels read the effect at their own texel centre, up to the rounding of
// the interpolated uv: llvmpipe's filter then blends in a few 1e-6 of the
// neighbouring texel (2.8e-6 seen next to a jump of 0.37).
constexpr float kSame = 2e-5f;

// The tile map only saves work: for every material, a crowd of pieces of
// every size and speed, near the floor, in front, behind and half out of the
// picture renders exactly as when every block lists every piece.
TEST_F(DebrisRenderTest, TileMapLeavesThePictureUnchanged) {
  std::vector<Texel> effect;
  for (int y = 0; y < kRenderH; ++y)
    for (int x = 0; x < kRenderW; ++x)
      effect.push_back(Texel{0.4f, 0.3f, 0.2f, x > kRenderW / 3 && x < kRenderW / 2 ? 0.8f : 0.0f}
                       );
  const Texture atlasTexture = AtlasWith({0.7f, 0.5f, 0.3f, 1.0f});
  const Texture everyPiece = EveryPieceTiles();
  uint32_t state = 12345u;
  const auto next = [&state](float lo, float hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
  };
  for (int row = 0; row < fx::kDebrisMaterialCount; ++row) {
    SCOPED_TRACE("material row " + std::to_string(row));
    Pieces pieces(kPieces);
    for (int i = 0; i < kPieces; ++i) {
      Piece& p = pieces[i];
      p = LivePiece(row, next(-0.1f, 1.1f), i % 5 == 0 ? next(0.0f, 0.15f) : next(-0.1f, 1.1f));
      p.vx = next(-3.0f, 3.0f);
      p.vy = next(-3.0f, 3.0f);
      p.life = i % 7 == 0 ? 0.0f : next(0.05f, 1.0f);
      p.size = next(0.3f, 3.0f) * MidSize(row);
      p.ang = next(0.0f, 6.3f);
      p.z = next(-1.2f, 2.0f);
      p.tilt = next(-3.0f, 3.0f);
      p.sd = next(0.0f, 20.0f);
    }
    const Picture tiled = Render(row, effect, atlasTexture, pieces, 0.7f);
    const Picture full = Render(row, effect, atlasTexture, pieces, 0.7f, &everyPiece);
    int differing = 0;
    for (size_t i = 0; i < tiled.texels.size(); ++i)
      for (int c = 0; c < 4; ++c)
        if (std::fabs(tiled.texels[i][c] - full.texels[i][c]) > 1e-6f && differing++ < 3)
          ADD_FAILURE() << "pixel " << i << ": " << ToString(tiled.texels[i]) << " with the tile map, "
                        << ToString(full.texels[i]) << " with every piece";
    EXPECT_EQ(differing, 0);
  }
}

// Whether block texel `t` of the tile map lists piece i: bit i % 24 of
// channel i / 24.
bool Lists(const Texel& t, int i) {
  return ((static_cast<uint32_t>(t[i / 24]) >> (i % 24)) & 1u) != 0;
}

// The tile map lists only what the render can draw: no dead piece, and a
// piece's floor shadow only in blocks near it (a Gaussian of the piece's
// size, nothing half a picture away).
TEST_F(DebrisRenderTest, TileMapListsLivePiecesAndFloorShadowsOnlyNearThem) {
  constexpr int kDead = 5, kOnFloor = 30, kMiddle = 50;
  Pieces pieces(kPieces);
  pieces[kDead] = With(LivePiece(kFragment, 0.5f, 0.5f), [](Piece& p) {
    p.life = 0.0f;
    p.size = 0.2f;
  });
  pieces[kOnFloor] = With(LivePiece(kFragment, 0.5f, 0.05f), [](Piece& p) { p.size = 0.005f; });
  pieces[kMiddle] = LivePiece(kFragment, 0.25f, 0.5f);
  const std::vector<Texel> blocks = TileTexels(kFragment, StateTextures(pieces));
  ASSERT_EQ(blocks.size(), static_cast<size_t>(kBlocks.width) * kBlocks.height);
  const auto block = [&](float u, float v) {
    const int bx = static_cast<int>(u * kBlocks.width), by = static_cast<int>(v * kBlocks.height);
    return blocks[static_cast<size_t>(by) * kBlocks.width + bx];
  };
  for (const Texel& t : blocks) EXPECT_FALSE(Lists(t, kDead)) << "a dead piece is listed";
  EXPECT_TRUE(Lists(block(0.5f, 0.05f), kOnFloor));
  EXPECT_TRUE(Lists(block(0.25f, 0.5f), kMiddle));
  // Bottom blocks far to the left and right: no shadow reaches them.
  EXPECT_FALSE(Lists(block(0.02f, 0.02f), kOnFloor));
  EXPECT_FALSE(Lists(block(0.98f, 0.02f), kOnFloor));
  EXPECT_FALSE(Lists(block(0.5f, 0.9f), kOnFloor));
  EXPECT_FALSE(Lists(block(0.75f, 0.5f), kMiddle));
}

// A spark is a streak along its travel: listed along its trail, not in the
// blocks beside it that its round reach would take in.
TEST_F(DebrisRenderTest, TileMapListsASparkAlongItsStreakOnly) {
  constexpr int kSpark = 12;
  Pieces pieces(kPieces);
  // Size 0.01 at 2 picture heights per second to the right: a trail of
  // about 0.01 x (1 + 0.35 x 2 x 14 + 1.7) = 0.125 behind its centre, 0.02
  // wide; its round reach, 0.01 x (1 + 0.35 x 2 x 8) x 1.7 + 2 / 60 x 1.5 =
  // 0.16, would take in blocks 0.15 above it.
  pieces[kSpark] = With(LivePiece(kSparks, 0.5f, 0.5f), [](Piece& p) {
    p.size = 0.01f;
    p.vx = 2.0f / kAspect;
    p.vy = 0.0f;
  });
  const std::vector<Texel> blocks = TileTexels(kSparks, StateTextures(pieces));
  const auto block = [&](float u, float v) {
    const int bx = static_cast<int>(u * kBlocks.width), by = static_cast<int>(v * kBlocks.height);
    return blocks[static_cast<size_t>(by) * kBlocks.width + bx];
  };
  EXPECT_TRUE(Lists(block(0.5f, 0.5f), kSpark)) << "its centre";
  EXPECT_TRUE(Lists(block(0.5f - 0.1f / kAspect, 0.5f), kSpark)) << "0.1 behind";
  EXPECT_FALSE(Lists(block(0.5f, 0.72f), kSpark)) << "0.15 and more above";
  EXPECT_FALSE(Lists(block(0.5f, 0.28f), kSpark)) << "0.15 and more below";
  EXPECT_FALSE(Lists(block(0.5f - 0.2f / kAspect, 0.5f), kSpark)) << "0.2 behind";
}

TEST_F(DebrisRenderTest, WithNoLivePieceTheOutputIsTheEffectClampedToValidColour) {
  // Colour above alpha, and colour without alpha: not valid premultiplied
  // colour, which the output must never be.
  std::vector<Texel> effect;
  for (int y = 0; y < kRenderH; ++y)
    for (int x = 0; x < kRenderW; ++x)
      effect.push_back(x < kRenderW / 2 ? Texel{Fract(x * 0.37f), Fract(y * 0.21f), 0.9f, 0.6f}
                                        : Texel{0.3f, 0.2f, 0.1f, y < kRenderH / 2 ? 0.0f : 1.0f});
  // Dead pieces where a live one would show, one near the floor.
  Pieces pieces(kPieces);
  pieces[0] = With(LivePiece(kFragment, 0.5f, 0.5f), [](Piece& p) { p.life = 0; p.z = -0.5f; });
  pieces[40] = With(LivePiece(kFragment, 0.3f, 0.05f), [](Piece& p) { p.life = 0; });
  const Picture out = Render(kFragment, effect, AtlasWith({1, 1, 1, 1}), pieces);
  for (size_t i = 0; i < effect.size(); ++i) {
    const Texel& f = effect[i];
    const Texel want = {std::clamp(f[0], 0.0f, f[3]), std::clamp(f[1], 0.0f, f[3]),
                        std::clamp(f[2], 0.0f, f[3]), f[3]};
    for (int c = 0; c < 4; ++c)
      ASSERT_NEAR(out.texels[i][c], want[c], kSame)
          << "pixel " << i << ": " << ToString(out.texels[i]) << ", want " << ToString(want);
  }
}

struct ShadowCase {
  const char* name;
  float y;
  float life;
  bool opaqueFloor;
  bool shadow;
};

TEST_F(DebrisRenderTest, FloorShadowOnlyInTheBottomEightPercentBehindTheEffect) {
  const ShadowCase cases[] = {
      {"live piece low over the floor", 0.2f, 1.0f, false, true},
      {"centre above 0.23", 0.25f, 1.0f, false, false},
      {"dead piece", 0.1f, 0.0f, false, false},
      {"behind an opaque floor of the effect", 0.2f, 1.0f, true, false},
  };
  const Texel floorColour = {0.3f, 0.2f, 0.1f, 1.0f};
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Texel> effect = Filled({0, 0, 0, 0});
    // The bottom 13 rows, up to uv.y 0.096.
    if (c.opaqueFloor)
      std::fill_n(effect.begin(), kRenderW * (kRenderH / 10), floorColour);
    Pieces pieces(kPieces);
    pieces[3] = With(LivePiece(kFragment, 0.5f, c.y), [&](Piece& p) {
      p.life = c.life;
      p.size = 0.02f;
    });
    const Picture out = Render(kFragment, effect, AtlasWith({0.8f, 0.8f, 0.8f, 1}), pieces);
    // The piece itself lies within 0.05 of its centre (reach 1.7 x size).
    const float cx = 0.5f * kAspect, cy = c.y;
    float darkest = 0.0f;
    for (int y = 0; y < kRenderH; ++y)
      for (int x = 0; x < kRenderW; ++x) {
        const Texel& t = out.At(x, y);
        const bool nearPiece = std::hypot(Picture::Px(x) - cx, Picture::Py(y) - cy) < 0.05f;
        if (nearPiece && c.life > 0) continue;
        const Texel want = Picture::Py(y) < 0.1f && c.opaqueFloor ? floorColour : Texel{};
        if (Picture::Py(y) >= fx::debris_floor::kBand.value || c.opaqueFloor) {
          for (int ch = 0; ch < 4; ++ch)
            ASSERT_NEAR(t[ch], want[ch], kSame) << "pixel (" << x << ", " << y << ")";
        } else {
          EXPECT_EQ(MaxRgb(t), 0.0f) << "a shadow is black";
          darkest = std::max(darkest, t[3]);
        }
      }
    if (c.shadow)
      EXPECT_GT(darkest, 0.02f);
    else
      EXPECT_EQ(darkest, 0.0f);
  }
}

// The floor shadow is drawn in the bottom 8 % of the picture only, so it
// must have faded out before the top of that band: a big piece's shadow,
// squeezed a fifth as deep as it is wide, used to reach past it and end
// there along a straight line. Each piece lies on the floor line (y 0.03,
// the shadow's centre); its shadow is looked at beside the piece, beyond
// its rim (a blob of radius at most 0.94 sizes), against the row just above
// the band, where nothing is drawn.
struct BandTopCase {
  const char* name;
  float size;
  float z;
};

TEST_F(DebrisRenderTest, FloorShadowFadesOutBeforeTheTopOfItsBand) {
  const BandTopCase cases[] = {
      {"a small fragment", 0.02f, 0.0f},
      {"a big piece", 0.15f, 0.0f},
      {"a big piece near the camera, seen twice as big", 0.15f, -1.0f},
  };
  int top = 0;  // the band's top row, counted from the bottom
  while (Picture::Py(top + 1) < fx::debris_floor::kBand.value) ++top;
  for (const BandTopCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pieces pieces(kPieces);
    pieces[7] = With(LivePiece(kFragment, 0.5f, fx::debris_floor::kLine.value), [&](Piece& p) {
      p.size = c.size;
      p.z = c.z;
    });
    const Picture out =
        Render(kFragment, Filled({0, 0, 0, 0}), AtlasWith({0.8f, 0.8f, 0.8f, 1}), pieces);
    const float seen = c.size * 2.0f / (2.0f + c.z);  // the perspective of the room
    float darkest = 0.0f, step = 0.0f;
    for (int x = 0; x < kRenderW; ++x) {
      if (std::fabs(Picture::Px(x) - 0.5f * kAspect) <= seen) continue;
      for (int y = 0; y <= top; ++y) darkest = std::max(darkest, out.At(x, y)[3]);
      EXPECT_EQ(out.At(x, top + 1)[3], 0.0f) << "drawn above the band at column " << x;
      step = std::max(step, std::fabs(out.At(x, top)[3] - out.At(x, top + 1)[3]));
    }
    EXPECT_GT(darkest, 0.1f) << "no shadow beside the piece";
    // Half an 8-bit level: nothing an 8-bit output shows.
    EXPECT_LT(step, 0.5f / 255.0f) << "the shadow is cut along the band's top";
  }
}

struct LayerCase {
  const char* name;
  float z;
  float effectAlpha;
  bool visible;
};

TEST_F(DebrisRenderTest, PiecesFlyingAtTheCameraPassInFrontOfTheEffect) {
  constexpr int kIndex = 25;  // tile (1, 2)
  const LayerCase cases[] = {
      {"behind an opaque effect", 0.0f, 1.0f, false},
      {"at z -0.05, still behind", -0.05f, 1.0f, false},
      {"far behind", 1.0f, 1.0f, false},
      {"at z -0.1, in front", -0.1f, 1.0f, true},
      {"behind a half transparent effect", 0.0f, 0.5f, true},
  };
  // Its own tile red, every other tile green: the piece must wear its own.
  const Texture atlasTexture = AtlasWith({0, 1, 0, 1}, kIndex, {1, 0, 0, 1});
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const float a = c.effectAlpha;
    const Texel f = {0.2f * a, 0.4f * a, 0.6f * a, a};
    Pieces pieces(kPieces);
    pieces[kIndex] = With(LivePiece(kFragment, 0.5f, 0.5f), [&](Piece& p) {
      p.size = 0.05f;
      p.z = c.z;
    });
    const Picture out = Render(kFragment, Filled(f), atlasTexture, pieces);
    const Texel& centre = out.At(kRenderW / 2, kRenderH / 2);
    if (!c.visible) {
      for (const Texel& t : out.texels)
        for (int ch = 0; ch < 4; ++ch) ASSERT_NEAR(t[ch], f[ch], kSame) << ToString(t);
      continue;
    }
    EXPECT_GT(centre[0], f[0] + 0.1f) << ToString(centre);
    EXPECT_GT(centre[0], centre[1]) << "the piece shows another piece's tile: " << ToString(centre);
    EXPECT_GE(centre[3], f[3]);
    // Only around the piece: the corners show the effect.
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(out.At(0, 0)[ch], f[ch], kSame);
  }
}

TEST_F(DebrisRenderTest, LightAndSparksAddOnlyGlow) {
  struct GlowCase {
    int row;
    const char* name;
    bool glowOnly;
  };
  const GlowCase cases[] = {
      {kLight, "Light", true},
      {kSparks, "Sparks", true},
      {kGasFire, "Gas Fire", false},  // half glow, half unlit cloud
      {kFragment, "Fragment", false},
  };
  for (const GlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pieces pieces(kPieces);
    pieces[60] = With(LivePiece(c.row, 0.5f, 0.5f), [](Piece& p) {
      p.vx = 0.2f;
      p.vy = 0.3f;
      p.size *= 2.0f;
    });
    // A glow's alpha is its brightest channel. A dark atlas keeps every
    // piece's own colour well below 1, so a colour layer shows as alpha above
    // the brightest channel.
    const Picture out =
        Render(c.row, Filled({0, 0, 0, 0}), AtlasWith({0.1f, 0.1f, 0.1f, 1}), pieces);
    float strongest = 0.0f, aboveColour = 0.0f, offGlow = 0.0f;
    for (const Texel& t : out.texels) {
      strongest = std::max(strongest, t[3]);
      aboveColour = std::max(aboveColour, t[3] - MaxRgb(t));
      offGlow = std::max(offGlow, std::fabs(t[3] - std::min(MaxRgb(t), 1.0f)));
    }
    EXPECT_GT(strongest, 0.05f) << "the piece is not drawn";
    if (c.glowOnly)
      EXPECT_LT(offGlow, 1e-5f) << "a glow-only piece drew a colour layer";
    else
      EXPECT_GT(aboveColour, 0.02f) << "no colour layer";
  }
}

TEST_F(DebrisRenderTest, DigitalPiecesSnapToAGridOfTheirOwnSize) {
  constexpr float kSize = 0.06f;  // at z 0 and full life the grid step q is the size
  // A piece index that does not blink out at this time.
  constexpr float kTime = 0.5f;
  int index = 0;
  while (H21(static_cast<float>(index), std::floor(15.0f * kTime)) < 0.3f) ++index;
  const Texture atlasTexture = AtlasWith({0.7f, 0.5f, 0.3f, 1});
  // Centres in aspect space; the first three in grid cell (10, 7).
  const auto draw = [&](float px, float py, float vx, float vy) {
    Pieces pieces(kPieces);
    pieces[index] = With(LivePiece(kDigital, px / kAspect, py), [&](Piece& p) {
      p.size = kSize;
      p.vx = vx;
      p.vy = vy;
    });
    return Render(kDigital, Filled({0, 0, 0, 0}), atlasTexture, pieces, kTime);
  };
  const Picture a = draw(0.605f, 0.425f, 0, 0);
  const Picture b = draw(0.655f, 0.475f, 0, 0);
  const Picture moving = draw(0.63f, 0.45f, 0.5f, -0.4f);
  const Picture nextCell = draw(0.665f, 0.45f, 0, 0);

  for (size_t i = 0; i < a.texels.size(); ++i) {
    for (int ch = 0; ch < 4; ++ch)
      ASSERT_NEAR(a.texels[i][ch], b.texels[i][ch], kSame) << "pixel " << i;
    // Motion blur would squeeze the square along the travel: the covered
    // pixels stay the same (only the strength changes).
    ASSERT_EQ(a.texels[i][3] > 0.0f, moving.texels[i][3] > 0.0f) << "pixel " << i;
  }
  // The square: 0.7 x size around the cell centre (0.63, 0.45).
  double sumX = 0, sumY = 0, weight = 0;
  for (int y = 0; y < kRenderH; ++y)
    for (int x = 0; x < kRenderW; ++x) {
      const float dx = std::fabs(Picture::Px(x) - 0.63f), dy = std::fabs(Picture::Py(y) - 0.45f);
      const float alpha = a.At(x, y)[3];
      // Half a pixel of margin around the square's sides.
      const float halfPixel = 0.5f / kRenderH;
      if (std::max(dx, dy) < 0.7f * kSize - halfPixel) {
        EXPECT_GT(alpha, 0.5f) << x << ", " << y;
      } else if (std::max(dx, dy) > 0.7f * kSize + halfPixel) {
        EXPECT_EQ(alpha, 0.0f) << x << ", " << y;
      }
      sumX += alpha * Picture::Px(x);
      sumY += alpha * Picture::Py(y);
      weight += alpha;
    }
  ASSERT_GT(weight, 0.0);
  EXPECT_NEAR(sumX / weight, 0.63, 0.5 / kRenderH);
  EXPECT_NEAR(sumY / weight, 0.45, 0.5 / kRenderH);
  // One cell to the right the square moves by one grid step.
  double shiftedX = 0, shiftedWeight = 0;
  for (int y = 0; y < kRenderH; ++y)
    for (int x = 0; x < kRenderW; ++x) {
      shiftedX += nextCell.At(x, y)[3] * Picture::Px(x);
      shiftedWeight += nextCell.At(x, y)[3];
    }
  ASSERT_GT(shiftedWeight, 0.0);
  EXPECT_NEAR(shiftedX / shiftedWeight, 0.63 + kSize, 0.5 / kRenderH);
}

}  // namespace
