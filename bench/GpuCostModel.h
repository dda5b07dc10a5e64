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

// The fragment text with "#version 450", every sampler at its own binding,
// every other uniform a constant of its value at the draw unless its name is
// in `live`, and the inputs at fixed locations; and a vertex text that feeds
// those inputs values the compiler cannot see through.
VulkanProgram ToVulkan(const std::string& glFragment, const std::vector<UniformValue>& values,
                       const std::set<std::string>& live);

// What the compiler reported for one program on one family.
struct ProgramStats {
  int instructions = 0, valu = 0, salu = 0, vmem = 0, branches = 0;
  int vgprs = 0, sgprs = 0, spills = 0, wavesPerSimd = 0, codeBytes = 0;
};
// One line of qiv_radv_stats' output, after its id.
ProgramStats ParseStats(const std::string& line);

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
// One draw: fragments in waves of 64, one wave instruction a clock per
// compute unit, four filtered texels a clock per compute unit, and the bytes
// of the target written plus each sampled texture's bytes in the share of the
// target the draw covered.
DrawCost CostOf(const DrawRecord& draw, const ProgramStats& stats, const GpuClass& gpu);

// The committed per-pass table: "case size family pass instructions vgprs
// spills", one a line; '#' starts a comment.
struct TableRow {
  std::string key;  // "case size family pass"
  int instructions = 0, vgprs = 0, spills = 0;
};
std::vector<TableRow> ReadTable(const std::string& text);
std::string WriteTable(const std::vector<TableRow>& rows);
// How much a pass's instructions or VGPRs may grow before the check fails.
inline constexpr double kGateTolerance = 0.05;
// Lines that say what grew past `tolerance`, what spills more, or what is
// missing from either side; none: the check passes.
std::vector<std::string> CompareTables(const std::vector<TableRow>& committed,
                                       const std::vector<TableRow>& now,
                                       double tolerance = kGateTolerance);

}  // namespace bench
