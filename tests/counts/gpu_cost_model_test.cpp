// The parts of bench/gpu-cost that decide what a draw costs: which loops are
// found and how their turns reach the compiler, and what a draw is charged
// for memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/GpuCostModel.h"
#include "bench/ShaderLoops.h"

namespace {

// Per case: the text and, per loop in the order they begin, whether it is fixed.
struct LoopCase {
  const char* name;
  const char* text;
  std::vector<bool> fixed;
};

TEST(ShaderLoops, FindsEveryLoopAndWhichAreFixed) {
  const LoopCase cases[] = {
      {"literal bounds", "void f() { for (int i = 0; i < 64; ++i) x += 1.0; }", {true}},
      {"literal bounds counting down", "void f() { for (int i = 7; i >= -7; i--) x += 1.0; }",
       {true}},
      {"a uniform bound", "void f() { for (int k = 0; k < block; ++k) { x += 1.0; } }", {false}},
      {"a stride of 2", "void f() { for (int y = 0; y < 8; y += 2) x += 1.0; }", {false}},
      {"brace-less nest", "void f() { for (int y = a; y <= b; ++y)\n for (int x = 0; x < 3; ++x) s += t; }",
       {false, true}},
      {"while inside for(;;)",
       "void f() { for (;;) { while (bits == 0u && w < 3) { ++w; } if (bits == 0u) break; } }",
       {false, false}},
      {"comments and preprocessor lines are not code",
       "// for (int i = 0; i < n; ++i)\n/* while (x) */\n#define LOOP for (;;)\nvoid f() {}", {}},
      {"a name that ends in for", "void f() { float waitfor = 1.0; transform(x); }", {}},
  };
  for (const LoopCase& c : cases) {
    const auto loops = bench::FindLoops(c.text);
    ASSERT_EQ(loops.size(), c.fixed.size()) << c.name;
    for (size_t i = 0; i < loops.size(); ++i) EXPECT_EQ(loops[i].fixed, c.fixed[i]) << c.name;
  }
}

TEST(ShaderLoops, CountersGoAroundLoopsThatAreNotFixedOnly) {
  const std::string fixedOnly = "#version 410 core\nvoid main() { for (int i = 0; i < 4; ++i) x++; }\n";
  EXPECT_EQ(bench::InstrumentLoops(fixedOnly), fixedOnly);

  const std::string text =
      "#version 410 core\nvoid main() {\n  for (int i = 0; i < 4; ++i)\n    for (int y = a; y <= b; y += 2) s += 1.0;\n}\n";
  const std::string out = bench::InstrumentLoops(text);
  EXPECT_EQ(out.rfind("#version 410 core\n#extension GL_ARB_shader_storage_buffer_object", 0), 0u);
  // The inner loop is loop 1: its turns in slot 2, its entries in slot 3.
  EXPECT_NE(out.find("++fxLoopN1; s += 1.0; }"), std::string::npos) << out;
  EXPECT_NE(out.find("atomicAdd(fxLoopTrips[2], fxLoopN1)"), std::string::npos) << out;
  EXPECT_NE(out.find("atomicAdd(fxLoopTrips[3], 1u)"), std::string::npos) << out;
  EXPECT_EQ(out.find("fxLoopN0"), std::string::npos) << out;
  // The outer loop's body is the whole instrumented inner loop.
  EXPECT_NE(out.find("for (int i = 0; i < 4; ++i) { uint fxLoopN1"), std::string::npos) << out;
}

TEST(ShaderLoops, UnrolledWithTheGivenTurns) {
  const std::string text =
      "void main() {\n  for (int i = 0; i < 4; ++i)\n    for (int y = a; y <= b; y += 2) s += 1.0;\n"
      "  while (w < n) { ++w; }\n  for (;;) { if (q) break; }\n}\n";
  // Loop 0 is fixed (its entry is not used), loop 1 runs 3 turns, loop 2
  // none, loop 3 has no entry: none.
  const std::string out = bench::UnrollLoops(text, {7, 3, 0});
  EXPECT_NE(out.find("[[unroll]] for (int i = 0; i < 4; ++i)"), std::string::npos) << out;
  EXPECT_NE(out.find("{ int y = a; [[unroll]] for (int fxLoopK1 = 0; fxLoopK1 < 3; ++fxLoopK1,  y += 2) s += 1.0; }"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("for (int fxLoopK2 = 0; fxLoopK2 < 0; ++fxLoopK2) { ++w; }"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("for (int fxLoopK3 = 0; fxLoopK3 < 0; ++fxLoopK3) { if (q) break; }"),
            std::string::npos)
      << out;
}

TEST(GpuCostModel, FractionalTurnsCountTheirShareOfATurnMore) {
  // 2.25 turns of a loop whose turn costs 40 vector instructions and 2
  // fetches, and 0.5 of another's 10: the counts of the rounded-down program
  // plus a quarter of the first step and half the second.
  EXPECT_DOUBLE_EQ((bench::LoopTurns{9, 4}.Mean()), 2.25);
  auto stats = [](int instructions, int valu, int vmem, int vgprs, int waves) {
    bench::ProgramStats s;
    s.instructions = instructions;
    s.valu = valu;
    s.vmem = vmem;
    s.vgprs = vgprs;
    s.wavesPerSimd = waves;
    return s;
  };
  const bench::ProgramStats base = stats(200, 150, 6, 24, 20);
  const bench::ProgramStats first = stats(244, 190, 8, 32, 20);
  const bench::ProgramStats second = stats(210, 160, 6, 24, 16);
  const bench::ProgramStats s = bench::Interpolate(base, {{0.25, first}, {0.5, second}});
  EXPECT_EQ(s.instructions, 200 + 11 + 5);
  EXPECT_EQ(s.valu, 150 + 10 + 5);
  EXPECT_EQ(s.vmem, 6 + 1);  // half a fetch rounds up
  EXPECT_EQ(s.vgprs, 32);
  EXPECT_EQ(s.wavesPerSimd, 16);
}

bench::DrawRecord Draw(int width, int height, GLenum target, int textureWidth, int textureHeight) {
  bench::DrawRecord d;
  d.targetWidth = width;
  d.targetHeight = height;
  d.targetFormat = target;
  d.fragments = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  d.textures.push_back({"src", textureWidth, textureHeight, GL_RGBA8});
  return d;
}

TEST(GpuCostModel, ADrawIsChargedTheTexturesItCanRead) {
  bench::ProgramStats twoFetches;
  twoFetches.vmem = 2;
  // A 96 x 1 target (16 bytes a texel) reading a 4K RGBA8 texture twice per
  // fragment: 96 x 16 written, 96 x 2 lines of 64 bytes read.
  EXPECT_DOUBLE_EQ(bench::BytesOf(Draw(96, 1, GL_RGBA32F, 3840, 2160), twoFetches),
                   96.0 * 16 + 96.0 * 2 * 64);
  // A full-size draw reads the texture once however often it fetches.
  EXPECT_DOUBLE_EQ(bench::BytesOf(Draw(3840, 2160, GL_RGBA8, 3840, 2160), twoFetches),
                   3840.0 * 2160 * 4 * 2);
  // The 4K input under a 480 x 270 field, four fetches a texel: every line of
  // it (its 8 x 8 texels per field texel are two lines by two).
  bench::ProgramStats fourFetches;
  fourFetches.vmem = 4;
  EXPECT_DOUBLE_EQ(bench::BytesOf(Draw(480, 270, GL_RGBA16F, 3840, 2160), fourFetches),
                   480.0 * 270 * 8 + 3840.0 * 2160 * 4);
}

TEST(GpuCostModel, VerticesAndClearsAndTheUploadCost) {
  const bench::GpuClass gpu{"test", "navi21", 10, 1.0, 100.0};  // 1e7 clocks and 100 kB a ms
  bench::DrawRecord d = Draw(8, 8, GL_RGBA8, 8, 8);
  d.fragments = 0;
  d.vertices = 640000;
  bench::ProgramStats s;
  s.vertexValu = 10;
  // 10,000 waves of 10 instructions over 1e7 clocks a ms.
  EXPECT_DOUBLE_EQ(bench::CostOf(d, s, gpu).aluMs, 0.01);
  bench::ClearRecord clear{1000, 100, GL_RGBA16F};
  EXPECT_DOUBLE_EQ(bench::ClearMs(clear, gpu), 1000.0 * 100 * 8 / 1e8);
  EXPECT_DOUBLE_EQ(bench::UploadMs(1000, 100, gpu), 2.0 * 1000 * 100 * 4 / 1e8);
}

}  // namespace
