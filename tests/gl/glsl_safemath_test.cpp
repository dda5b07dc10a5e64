// The guarded maths block on llvmpipe, reached the way effect code reaches it:
// the test bodies call the plain built-in names and the safe-math rewrite
// turns them into the wrappers. Each case feeds its guarded inputs through
// the grid texture so that nothing is folded at compile time.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/gl/GlslHarness.h"

namespace {

using glsltest::Program;
using glsltest::Texel;
using glsltest::ToString;

struct Case {
  const char* what;
  const char* expression;  // a vec4 of v = gridInput()
  Texel input;
  Texel expected;
  float tolerance;  // absolute, per component
};

// Tolerances: 0 where the result is exact by construction (guards, zeros,
// clamps, steps); otherwise a few ulps of the result, through llvmpipe's pow,
// log and sqrt approximations (1e-6 for results near 1, 1e-5 for 8 or 9,
// 2e-5 for logarithms near -70 and -100); llvmpipe's atan polynomial is off
// by up to 3.3e-6 at 1, so 5e-6 there.
const Case kCases[] = {
    // pow(max(x, 1e-30), y)
    {"pow of 0 squared underflows to 0", "vec4(pow(v.x, v.y))", {0, 2, 0, 0}, {0, 0, 0, 0}, 0},
    {"pow of 0 to the 0 is 1", "vec4(pow(v.x, v.y))", {0, 0, 0, 0}, {1, 1, 1, 1}, 1e-6f},
    {"pow of a negative base uses 1e-30", "vec4(pow(v.x, v.y) * 1e15)", {-1, 0.5f, 0, 0},
     {1, 1, 1, 1}, 1e-5f},
    {"pow of a positive base", "vec4(pow(v.x, v.y))", {2, 3, 0, 0}, {8, 8, 8, 8}, 1e-5f},
    {"pow vec2", "vec4(pow(v.xy, v.zw), 0, 0)", {-2, 4, 2, 0.5f}, {0, 2, 0, 0}, 1e-6f},
    {"pow vec3", "vec4(pow(v.xyz, vec3(2.0)), 0)", {-1, 0, 3, 0}, {0, 0, 9, 0}, 1e-5f},
    {"pow vec4", "pow(v, vec4(2.0))", {-1, 0, 0.5f, 1}, {0, 0, 0.25f, 1}, 1e-6f},
    // sqrt(max(x, 0))
    {"sqrt of a negative is 0", "vec4(sqrt(v.x))", {-4, 0, 0, 0}, {0, 0, 0, 0}, 0},
    {"sqrt of 0", "vec4(sqrt(v.x))", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
    {"sqrt vec2", "vec4(sqrt(v.xy), 0, 0)", {-1, 2.25f, 0, 0}, {0, 1.5f, 0, 0}, 1e-6f},
    {"sqrt vec3", "vec4(sqrt(v.xyz), 0)", {4, -9, 0, 0}, {2, 0, 0, 0}, 1e-6f},
    {"sqrt vec4", "sqrt(v)", {-0.01f, 0.25f, 16, -1e30f}, {0, 0.5f, 4, 0}, 1e-6f},
    // inversesqrt is not a guarded name: it stays the built-in.
    {"inversesqrt untouched", "vec4(inversesqrt(v.x))", {4, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f},
     1e-6f},
    // log(max(x, 1e-30)), log2 likewise
    {"log of 0", "vec4(log(v.x))", {0, 0, 0, 0},
     {-69.0775528f, -69.0775528f, -69.0775528f, -69.0775528f}, 2e-5f},
    {"log vec3 of negatives", "vec4(log(v.xyz), 0)", {-1, 1, 2.718281828f, 0},
     {-69.0775528f, 0, 1, 0}, 2e-5f},
    {"log2 of 0", "vec4(log2(v.x))", {0, 0, 0, 0}, {-99.6578428f, -99.6578428f, -99.6578428f,
                                                    -99.6578428f}, 2e-5f},
    {"log2 vec3", "vec4(log2(v.xyz), 0)", {-3, 8, 0.5f, 0}, {-99.6578428f, 3, -1, 0}, 2e-5f},
    // atan(y, x): 0 when both are below 1e-20
    {"atan of the origin", "vec4(atan(v.x, v.y))", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
    {"atan of a point within 1e-20", "vec4(atan(v.x, v.y))", {1e-21f, -1e-21f, 0, 0},
     {0, 0, 0, 0}, 0},
    {"atan on the negative x axis", "vec4(atan(v.x, v.y))", {0, -1, 0, 0},
     {3.14159265f, 3.14159265f, 3.14159265f, 3.14159265f}, 5e-6f},
    {"atan straight up", "vec4(atan(v.x, v.y))", {1, 0, 0, 0},
     {1.57079633f, 1.57079633f, 1.57079633f, 1.57079633f}, 5e-6f},
    {"atan of one argument", "vec4(atan(v.x))", {1, 0, 0, 0},
     {0.785398163f, 0.785398163f, 0.785398163f, 0.785398163f}, 5e-6f},
    // normalize: zero vectors give vec2(0), vec3(0, 0, 1), vec4(0)
    {"normalize vec2 zero", "vec4(normalize(v.xy), 7, 7)", {0, 0, 0, 0}, {0, 0, 7, 7}, 0},
    {"normalize vec2 below 1e-20", "vec4(normalize(v.xy), 7, 7)", {1e-21f, -1e-21f, 0, 0},
     {0, 0, 7, 7}, 0},
    {"normalize vec2", "vec4(normalize(v.xy), 0, 0)", {3, -4, 0, 0}, {0.6f, -0.8f, 0, 0}, 1e-6f},
    {"normalize vec3 zero", "vec4(normalize(v.xyz), 7)", {0, 0, 0, 0}, {0, 0, 1, 7}, 0},
    {"normalize vec3", "vec4(normalize(v.xyz), 0)", {0, 0, -2, 0}, {0, 0, -1, 0}, 1e-6f},
    {"normalize vec4 zero", "normalize(v)", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
    {"normalize vec4", "normalize(v)", {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f},
    // smoothstep: coincident edges are a step at a; reversed edges work
    {"smoothstep coincident, below", "vec4(smoothstep(v.x, v.x, v.y))", {0.5f, 0.4f, 0, 0},
     {0, 0, 0, 0}, 0},
    {"smoothstep coincident, at a", "vec4(smoothstep(v.x, v.x, v.y))", {0.5f, 0.5f, 0, 0},
     {1, 1, 1, 1}, 0},
    {"smoothstep reversed edges", "vec4(smoothstep(v.x, v.y, v.z))", {1, 0, 0.25f, 0},
     {0.84375f, 0.84375f, 0.84375f, 0.84375f}, 1e-6f},
    {"smoothstep float edges, vec2", "vec4(smoothstep(0.0, 1.0, v.xy), 0, 0)", {0.5f, 2, 0, 0},
     {0.5f, 1, 0, 0}, 1e-6f},
    {"smoothstep float edges, vec3", "vec4(smoothstep(0.0, 0.0, v.xyz), 0)", {-1, 0, 1, 0},
     {0, 1, 1, 0}, 0},
    {"smoothstep float edges, vec4", "smoothstep(0.25, 0.75, v)", {0, 0.5f, 0.625f, 1},
     {0, 0.5f, 0.84375f, 1}, 1e-6f},
    {"smoothstep vec2 edges", "vec4(smoothstep(vec2(0.0, 1.0), vec2(1.0, 1.0), v.xy), 0, 0)",
     {0.5f, 0.9f, 0, 0}, {0.5f, 0, 0, 0}, 1e-6f},
    {"smoothstep vec3 edges", "vec4(smoothstep(vec3(0.0), vec3(2.0, 0.0, 1.0), v.xyz), 0)",
     {1, 0, 0.5f, 0}, {0.5f, 1, 0.5f, 0}, 1e-6f},
    {"smoothstep vec4 edges", "smoothstep(vec4(0.0), vec4(1.0, -1.0, 0.0, 4.0), v)",
     {0.25f, -0.5f, -1, 2}, {0.15625f, 0.5f, 0, 0.5f}, 1e-6f},
};

class SafeMathTest : public glsltest::GlTest {};

TEST_F(SafeMathTest, WrappersAtTheirGuardedInputs) {
  // One program per expression, all cases of it in one grid.
  std::vector<std::string> expressions;
  for (const Case& c : kCases)
    if (std::find(expressions.begin(), expressions.end(), c.expression) == expressions.end())
      expressions.push_back(c.expression);

  for (const std::string& expression : expressions) {
    std::vector<const Case*> cases;
    std::vector<Texel> inputs;
    for (const Case& c : kCases)
      if (expression == c.expression) {
        cases.push_back(&c);
        inputs.push_back(c.input);
      }
    Program program;
    std::string log;
    ASSERT_TRUE(glsltest::BuildLibraryProgram(
        program, "void main() { vec4 v = gridInput(); fragColor = " + expression + "; }\n", &log))
        << expression << ":\n" << log;
    const std::vector<Texel> out =
        glsltest::DrawGrid(program, static_cast<int>(inputs.size()), 1, inputs);
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = *cases[i];
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(out[i][k], c.expected[k], c.tolerance)
            << c.what << ": " << expression << " of " << ToString(c.input) << " gave "
            << ToString(out[i]);
    }
  }
}

}  // namespace
