// The plain parts of bench/gpu-cost: a recorded GL fragment program made into
// Vulkan GLSL with the frame's uniform values in it, the roofline model of a
// draw on a named GPU class, and the committed table of per-pass figures the
// regression check compares against. No GL, no Vulkan.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/DrawRecorder.h"

namespace bench {

struct VulkanProgram {
  std::string vertex, fragment;
  int samplers = 0;  // at bindings 0.. of set 0
  bool ubo = false;  // the uniforms left live, in one block after the samplers
};

// The fragment text with "#version 450", its loops as UnrollLoops makes them
// with `turns` (bench/ShaderLoops.h), every sampler at its own binding, every
// other uniform a constant of its value at the draw unless its name is in
// `live`, and the inputs at fixed locations; and the program's own vertex
// stage made the same way (its uniforms all constants), or, when that is not
// given or does not write every input, a vertex text that feeds those inputs
// values the compiler cannot see through.
VulkanProgram ToVulkan(const std::string& glFragment, const std::vector<UniformValue>& values,
                       const std::set<std::string>& live, const std::vector<long>& turns = {},
                       const std::string& glVertex = "");

// What the compiler reported for one program on one family.
struct ProgramStats {
  int instructions = 0, valu = 0, salu = 0, vmem = 0, branches = 0;
  int vgprs = 0, sgprs = 0, spills = 0, wavesPerSimd = 0, codeBytes = 0;
  int loops = 0;        // loops left in the listing (backward branches)
  int vertexValu = 0;   // the vertex stage's vector instructions
};
// One line of qiv_radv_stats' output, after its id.
ProgramStats ParseStats(const std::string& line);

// A draw whose loops ran a fractional number of turns on average is compiled
// with every such loop's turns rounded down (`base`), and once more for each
// loop with that loop's turns one higher (`up`, with the loop's fraction).
// Its counts are base's plus each fraction of the difference a turn more
// makes, rounded; registers and spills the most, and waves the fewest, of
// any of the programs.
struct TurnStep {
  double fraction;
  ProgramStats up;
};
ProgramStats Interpolate(const ProgramStats& base, const std::vector<TurnStep>& steps);

struct GpuClass {
  const char* name;
  const char* family;  // whose compiled code it runs
  int computeUnits;
  double ghz;
  double gbPerSecond;
};
// 680M (laptop RDNA2), RX 6700 XT (desktop RDNA2), RX 580 (GCN Polaris).
const std::vector<GpuClass>& GpuClasses();
// The families compiled for: each GpuClass's, in order, once.
std::vector<std::string> Families();

struct DrawCost {
  double aluMs = 0, textureMs = 0, memoryMs = 0;
  double Ms() const;  // the largest of the three
};
// One draw: fragments (in 2x2 quads) in waves of 64, one wave instruction a
// clock per compute unit, and the vertices the same way with the vertex
// stage's instructions; four filtered texels a clock per compute unit; and
// BytesOf at the class's memory rate. Instruction counts are the listing's
// with every loop unrolled to its turns (bench/ShaderLoops.h).
DrawCost CostOf(const DrawRecord& draw, const ProgramStats& stats, const GpuClass& gpu);
// A texture fetch brings at most one 64-byte line the draw's other
// fragments do not share (4 x 4 texels of 32 bits in a GPU's tiled layout).
constexpr double kBytesPerFetch = 64.0;
// The target's bytes for every fragment, and the textures read: each
// sampled texture's bytes in the share of the target the draw covered, but
// no more than kBytesPerFetch for every fetch of every fragment.
double BytesOf(const DrawRecord& draw, const ProgramStats& stats);
// A clear writes the attachment once (a GPU's fast clear can cost less).
double ClearBytes(const ClearRecord& clear);
double ClearMs(const ClearRecord& clear, const GpuClass& gpu);
// The host's copy of its frame (RGBA8) into the input texture: read and
// written once each.
double UploadBytes(int width, int height);
double UploadMs(int width, int height, const GpuClass& gpu);

// The committed per-pass table: "case size family pass instructions vgprs
// spills kilobytes microseconds", one a line; '#' starts a comment. The
// frame's own row is "frame" (its instructions the sum of its passes').
struct TableRow {
  std::string key;  // "case size family pass"
  int instructions = 0, vgprs = 0, spills = 0;
  long kilobytes = 0;     // moved to and from memory
  long microseconds = 0;  // on the family's first GPU class
};
std::vector<TableRow> ReadTable(const std::string& text);
std::string WriteTable(const std::vector<TableRow>& rows);
// How much a pass's figures may grow before the check fails.
inline constexpr double kGateTolerance = 0.05;
// Lines that say what grew past `tolerance` (0.05: 5 %; bytes and time by
// more than 1 kB or 1 us beyond it) or is missing from either side; none:
// the check passes.
std::vector<std::string> CompareTables(const std::vector<TableRow>& committed,
                                       const std::vector<TableRow>& now,
                                       double tolerance = kGateTolerance);

}  // namespace bench
