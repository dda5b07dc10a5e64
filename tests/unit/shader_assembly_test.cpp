// Text assembly of effect programs: entry substitution, the guarded-maths
// rewrite and the order of the pieces.
#include <gtest/gtest.h>

#include <string>

#include "effects/glorp/Glorp.h"
#include "framework/LookConstants.h"
#include "framework/ShaderAssembly.h"

namespace {

// A piece of shader text and what RewriteSafeMath must make of it; equal strings mean the text has
// to stay as it is.
struct RewriteCase {
  const char* in;
  const char* out;
};

// Together the rows fix the matching rule: a listed function name counts only when no letter,
// digit, underscore or dot stands before it and a "(" follows, with nothing but blanks or tabs
// between. Both rewrite tests below run over this table, so a new row is also checked for a second
// pass.
const RewriteCase kRewrites[] = {
    {"x = pow(a, b);", "x = fxPow(a, b);"},
    {"x = sqrt (a);", "x = fxSqrt (a);"},         // blanks kept
    {"x = sqrt\t(a);", "x = fxSqrt\t(a);"},       // tab kept
    {"x = sqrt \t (a);", "x = fxSqrt \t (a);"},
    {"x = sqrt\n(a);", "x = sqrt\n(a);"},         // a line break is not skipped
    {"x = mysqrt(a);", "x = mysqrt(a);"},         // preceded by a letter
    {"x = my_sqrt(a);", "x = my_sqrt(a);"},       // preceded by "_"
    {"x = v2sqrt(a);", "x = v2sqrt(a);"},         // preceded by a digit
    {"x = s.sqrt(a);", "x = s.sqrt(a);"},         // member-style use
    {"x = inversesqrt(a);", "x = inversesqrt(a);"},
    {"x = log2(a) + log(b);", "x = fxLog2(a) + fxLog(b);"},
    {"sqrt(a)", "fxSqrt(a)"},                     // at position 0
    {"float pow2 = 1.0; x = pow2;", "float pow2 = 1.0; x = pow2;"},
    {"x = sqrt", "x = sqrt"},                     // ends the text
    {"x = sqrt  ", "x = sqrt  "},
    {"smoothstep(0.,1.,normalize(v).x) + atan(y, x)",
     "fxSmoothstep(0.,1.,fxNormalize(v).x) + fxAtan(y, x)"},
    {"y = fxSqrt(a);", "y = fxSqrt(a);"},         // wrappers are not matched again
    {"exp(a) + sin(b)", "exp(a) + sin(b)"},       // other built-ins untouched
};

TEST(SafeMathRewrite, Table) {
  for (const RewriteCase& c : kRewrites) EXPECT_EQ(fx::RewriteSafeMath(c.in), c.out) << c.in;
}

TEST(SafeMathRewrite, RewritingTwiceChangesNothingMore) {
  for (const RewriteCase& c : kRewrites) {
    // The first pass turns "sqrt(a)" into "fxSqrt(a)". The second must find nothing there, or
    // wrapped text that is rewritten again would end up calling names that do not exist.
    const std::string once = fx::RewriteSafeMath(c.in);
    EXPECT_EQ(fx::RewriteSafeMath(once), once) << c.in;
  }
}

TEST(EntrySubstitution, MainRenamesEntryAndCoordinate) {
  // The second variable holds i_uv inside a longer name, to show that the coordinate is replaced
  // as plain text without regard to word limits: my_i_uv2 becomes my_fxUV2.
  const std::string src = "void main() { vec2 p = i_uv; vec2 q = my_i_uv2; }";
  EXPECT_EQ(fx::SubstituteEntry(src, fx::EntryUse::Main),
            "void fxMainQiv() { vec2 p = fxUV; vec2 q = my_fxUV2; }");
  // Pre and state programs get a main of their own appended, and GLSL allows only one, so the
  // effect's entry is renamed out of the way. The coordinate keeps its name here because that
  // appended main reads i_uv.
  EXPECT_EQ(fx::SubstituteEntry(src, fx::EntryUse::PreOrState),
            "void fxUnusedMainQiv() { vec2 p = i_uv; vec2 q = my_i_uv2; }");
}

TEST(EntrySubstitution, OnlyTheFirstExactEntryIsRenamed) {
  // The search does not know comments, so the first spelling is the one replaced, and the real
  // entry after it keeps its name.
  const std::string src = "// void main() is the entry\nvoid main() {}";
  EXPECT_EQ(fx::SubstituteEntry(src, fx::EntryUse::Main),
            "// void fxMainQiv() is the entry\nvoid main() {}");
  // An entry spelled with a blank inside the parentheses is not found.
  EXPECT_EQ(fx::SubstituteEntry("void main( ) {}", fx::EntryUse::Main), "void main( ) {}");
}

TEST(Assembly, PiecesInOrderAndRewriteCoversAllButTheSafeMathBlock) {
  // Each piece carries a sqrt call as a marker, which shows in the result whether the rewrite went
  // over that piece. The safe-maths block has to be left out: rewriting a wrapper's call to the
  // built-in would make the wrapper call itself.
  const fx::LibraryPieces pieces{"\nSAFE sqrt(x)\n", "\nLIB sqrt(a)\n", "\nWRAP sqrt(b)\n"};
  fx::ShaderSwitches sw;
  sw.motionReveal = true;
  const std::string main =
      fx::AssembleMainText("\nvoid main() { c = sqrt(i_uv.x); }\n", sw, pieces);
  // Order: preamble, safe maths, library, effect, wrapper. The effect line passes through both
  // steps, so sqrt(i_uv.x) ends as fxSqrt(fxUV.x).
  EXPECT_EQ(main, fx::MainPreamble(sw) +
                      "\nSAFE sqrt(x)\n"
                      "\nLIB fxSqrt(a)\n"
                      "\nvoid fxMainQiv() { c = fxSqrt(fxUV.x); }\n"
                      "\nWRAP fxSqrt(b)\n");

  // The wrapper piece does not appear in a pre program. In its place comes a generated main that
  // calls fxPre and limits the result to -65000 to 65000.
  const std::string pre = fx::AssemblePreText("\nvoid main() { c = sqrt(i_uv.x); }\n", pieces);
  EXPECT_EQ(pre, fx::PrePreamble() +
                     "\nSAFE sqrt(x)\n"
                     "\nLIB fxSqrt(a)\n"
                     "\nvoid fxUnusedMainQiv() { c = fxSqrt(i_uv.x); }\n"
                     "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), "
                     "vec4( -65000.0 ), vec4( 65000.0 ) ); }\n");
  // The state program's main differs in its lower limit, 0, so negative results are cut off.
  const std::string state = fx::AssembleStateText("\nvoid main() {}\n", pieces);
  EXPECT_NE(state.find("\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), "
                       "vec4( 0.0 ), vec4( 65000.0 ) ); }\n"),
            std::string::npos);
  // rfind with position 0 can match only at the very start, so this is a "begins with" test. The
  // Glorp test below uses the same form.
  EXPECT_EQ(state.rfind(fx::StatePreamble(), 0), 0u);
}

TEST(Assembly, Preambles) {
  // Two switches are set and two left alone, so both the 1 and the 0 form of the defines appear.
  fx::ShaderSwitches sw;
  sw.genericInertia = true;
  sw.brand = true;
  // The library's look constants follow the switches (their values are
  // checked in look_constants_test.cpp).
  const std::string look = fx::LookDefines(fx::library::kAll);
  EXPECT_EQ(fx::MainPreamble(sw),
            "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"
            "#define FX_BRAND 1\n" +
                look +
                "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n"
                "uniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n");
  // Pre and state programs carry one define naming their pass in place of the four switches, and
  // do without inertiaField and fxInertiaPre, which only the main program declares.
  EXPECT_EQ(fx::PrePreamble(), "#define FX_PRE 1\n" + look +
                                   "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n");
  EXPECT_EQ(fx::StatePreamble(), "#define FX_STATE 1\n" + look +
                                     "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n");
}

TEST(Assembly, GlorpDefinesAndKitText) {
  Glorp glorp;
  const std::string& body = glorp.GetFragmentText();
  EXPECT_EQ(body.rfind(
                "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n"
                "#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0\n",
                0),
            0u);
  // The kit adds its header and one uniform per parameter, in host order.
  const std::string full = glorp.BuildFragmentText(body);
  // GLSL wants the version directive before any other statement, so the kit's header has to come
  // ahead of the framework's preamble.
  EXPECT_EQ(full.rfind("#version 410 core\n", 0), 0u);
  const size_t palette = full.find("uniform float Palette;\n");
  const size_t scale = full.find("uniform float Render_Scale;\n");
  const size_t preamble = full.find("#define FX_GENERIC_INERTIA 0");
  // npos is the largest size_t, so a missing Render_Scale would pass the first comparison below.
  // Both finds are therefore settled first.
  ASSERT_NE(palette, std::string::npos);
  ASSERT_NE(scale, std::string::npos);
  EXPECT_LT(palette, scale);
  // The uniforms stand before the whole assembled body, because GLSL needs a name declared before
  // it is used.
  EXPECT_LT(scale, preamble);
}

}  // namespace
