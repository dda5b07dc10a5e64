// The GPU cost check (bench/gpu-cost --check, the GpuCostCheck test) compares
// this run's per-pass figures with the committed table: it fails on a row
// that grew by more than the gate's tolerance, on one more spill, and on a
// row either side lacks, and passes on what stays within.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/GpuCostModel.h"

namespace {

using bench::TableRow;

const std::vector<TableRow> kCommitted = {
    {"Defaults 1920x1080 gfx1030 main", 400, 64, 0, 2000, 300},
    {"Defaults 1920x1080 gfx1030 physics", 200, 32, 1},
};

struct GateCase {
  const char* what;
  std::vector<TableRow> now;
  size_t problems;
};

TEST(GpuCostTable, TheGateFailsOnGrowthPastItsToleranceASpillOrAMissingRow) {
  const GateCase cases[] = {
      {"the same", kCommitted, 0},
      // 5 % is the gate's tolerance: 420 of 400 instructions, 67 of 64 VGPRs.
      {"within the tolerance",
       {{"Defaults 1920x1080 gfx1030 main", 420, 67, 0}, kCommitted[1]},
       0},
      {"fewer", {{"Defaults 1920x1080 gfx1030 main", 300, 40, 0}, kCommitted[1]}, 0},
      // 424 instructions are 6 % more; a gate of 50 % would let them pass.
      {"instructions 6 % more",
       {{"Defaults 1920x1080 gfx1030 main", 424, 64, 0}, kCommitted[1]},
       1},
      {"VGPRs 6 % more (68 of 64)",
       {{"Defaults 1920x1080 gfx1030 main", 400, 68, 0}, kCommitted[1]},
       1},
      {"one more spill",
       {kCommitted[0], {"Defaults 1920x1080 gfx1030 physics", 200, 32, 2}},
       1},
      // Bytes and time may also grow 1 kB or 1 us past the 5 %: 2101 of
      // 2000 kB and 316 of 300 us pass, 2102 kB and 317 us do not.
      {"kB and us within the tolerance and a unit",
       {{"Defaults 1920x1080 gfx1030 main", 400, 64, 0, 2101, 316}, kCommitted[1]},
       0},
      {"kB past the tolerance and a unit",
       {{"Defaults 1920x1080 gfx1030 main", 400, 64, 0, 2102, 300}, kCommitted[1]},
       1},
      {"us past the tolerance and a unit",
       {{"Defaults 1920x1080 gfx1030 main", 400, 64, 0, 2000, 317}, kCommitted[1]},
       1},
      {"a first spill", {{"Defaults 1920x1080 gfx1030 main", 400, 64, 1}, kCommitted[1]}, 1},
      {"a pass no longer drawn", {kCommitted[0]}, 1},
      {"a pass not in the table",
       {kCommitted[0], kCommitted[1], {"Defaults 1920x1080 gfx1030 copy", 10, 8, 0}},
       1},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> problems = bench::CompareTables(kCommitted, c.now);
    std::string said;
    for (const std::string& p : problems) said += "\n  " + p;
    EXPECT_EQ(problems.size(), c.problems) << said;
  }
}

}  // namespace
