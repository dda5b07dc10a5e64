// Performance log: the switch, where lines go and when, the GPU timestamp
// ring, and the line itself; the pass-timing switch and line.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/PassTimings.h"
#include "diagnostics/PerfLog.h"
#include "tests/unit/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using testenv::ScopedEnv;

// Drives the performance log with a fake clock, fake folders and a fake GPU, while marker files,
// log files and environment variables stay real. The fixture's Frame moves the clock around
// PerfBeginFrame and PerfEndFrame, so a frame has a known start and length, and the timestamps
// read that same clock. Misuse of the timestamp ring is counted in GpuLog as it happens and
// checked by the tests afterwards. Logs share one cached scan of the switch, so the cache is reset
// before a case that needs a fresh one. The pass-timing tests at the end use none of these fakes.
constexpr double kStart = 100.0;  // fake monotonic time of the first frame
constexpr double kFrame = 1.0 / 60.0;
constexpr double kCpuSeconds = 0.002;  // each fake frame's render hook

// Real environment and files; fake clock, folders, local time and name.
class FakeSystem : public fx::PerfSystem {
 public:
  double now = kStart;
  std::vector<std::string> folders;
  std::string name = "Qiv Glorp";

  double Now() const override { return now; }
  const std::vector<std::string>& Folders() const override { return folders; }
  std::string LocalTimeText() const override { return "2024-05-06 07:08:09"; }
  std::string PluginName() const override { return name; }
};

// What the fake GPU saw; faults of the ring show up as counts here.
struct GpuLog {
  int makes = 0;
  int releases = 0;
  int records = 0;
  int lastRecorded = -1;
  int recordsIntoPendingPairs = 0;  // a pair reused before its result was read
  int unreadyReads = 0;             // a result read without a yes from Available
  int pollsOfUnrecorded = 0;
};

// Timestamps follow the fake clock, so a frame's GPU time equals its CPU
// time. A result becomes available at the `lag`-th poll (never when lag < 0);
// `flat` records the same time everywhere, so no end lies after its start.
class FakeTimestamps : public fx::FrameTimestamps {
 public:
  // Keeps references to the clock and the counts, so both must outlive the log that owns this
  // object. The fixture's members do, since the tests hold their logs as locals.
  FakeTimestamps(const FakeSystem& fakeClock, int readyAfterPolls, bool sameTime, GpuLog& seen)
      : clock(fakeClock), lag(readyAfterPolls), flat(sameTime), log(seen) {}

  bool Made() const override { return made; }
  void Make() override {
    made = true;
    ++log.makes;
  }
  void Release() override {
    made = false;
    // Forgets what was recorded, so a poll for a pair from before the release shows up in
    // pollsOfUnrecorded.
    queries = {};
    ++log.releases;
  }
  void Record(int query) override {
    // A pair has its start at an even index and its end at the next odd one, so query | 1 finds
    // the end from either: 4 | 1 and 5 | 1 are both 5.
    Query& end = queries[query | 1];
    if (end.recorded && !end.read) ++log.recordsIntoPendingPairs;
    Query& q = queries[query];
    // A fresh Query clears the flags and the poll count of the earlier use, so the lag is counted
    // anew for each recording.
    q = Query();
    q.recorded = true;
    q.ns = flat ? 1000u : static_cast<uint64_t>(std::llround(clock.now * 1e9));
    ++log.records;
    log.lastRecorded = query;
  }
  bool Available(int query) override {
    Query& q = queries[query];
    if (!q.recorded) ++log.pollsOfUnrecorded;
    ++q.polls;
    // The count includes the current poll: with lag 1 the first poll says yes, with lag 4 the
    // fourth. A negative lag fails the first test and never becomes ready.
    q.available = lag >= 0 && q.polls >= lag;
    return q.available;
  }
  uint64_t Nanoseconds(int query) override {
    Query& end = queries[query | 1];
    // Readiness is judged by the pair's end even when the start is read, because the end is
    // recorded last.
    if (!end.available) ++log.unreadyReads;
    // Reading the end finishes the pair; only then may Record use it again without being counted.
    if (query & 1) end.read = true;
    return queries[query].ns;
  }

 private:
  struct Query {
    bool recorded = false;
    bool available = false;
    bool read = false;
    int polls = 0;
    uint64_t ns = 0;
  };
  const FakeSystem& clock;
  int lag;
  bool flat;
  GpuLog& log;
  bool made = false;
  std::array<Query, 2 * kPairs> queries{};
};

// Counts newline characters, so an unfinished last line is not included. A file that can't be
// opened reads as empty and gives 0, which lets the tests ask about logs that were never written.
int LineCount(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

void Touch(const fs::path& file) { std::ofstream(file).put('\n'); }

class PerfLogTest : public testing::Test {
 protected:
  // Starts each test with FX_PERF unset and no cached scan, so neither the caller's environment
  // nor an earlier test decides whether the log is on.
  PerfLogTest() : perfVariable("FX_PERF", nullptr) {
    fx::detail::ResetPerfSwitchCache();
    char pattern[] = "/tmp/qiv-perf-XXXXXX";
    // mkdtemp fills in the X characters in place, which is why the pattern is a writable array and
    // not a pointer to a literal.
    root = mkdtemp(pattern);
  }
  ~PerfLogTest() override {
    fx::detail::ResetPerfSwitchCache();
    std::error_code ignored;
    // The error_code overload reports failure without throwing a filesystem error, which must not
    // leave a destructor.
    fs::remove_all(root, ignored);
  }

  // A candidate folder below the test's folder, with its trailing separator.
  std::string Candidate(const std::string& name) const { return (root / name).string() + "/"; }

  fx::PerfLog MakeLog(int lag = 1, bool flat = false) {
    return fx::PerfLog(system, std::make_unique<FakeTimestamps>(system, lag, flat, gpu));
  }

  // One frame at 60 fps whose render hook takes 2 ms.
  void Frame(fx::PerfLog& log, int width = 1280, int height = 720, float scale = 0.5f) {
    // The start is computed from the frame number and not added up, so rounding errors don't
    // accumulate. Setting frameIndex to 0 therefore also takes the clock back to kStart.
    system.now = kStart + frameIndex * kFrame;
    log.PerfBeginFrame();
    // Moving the clock between the two calls is what gives the frame its 2 ms, for the CPU and the
    // GPU alike.
    system.now += kCpuSeconds;
    log.PerfEndFrame(width, height, scale);
    ++frameIndex;
  }
  // Frames until the fake clock reaches kStart + seconds.
  void RunUntil(fx::PerfLog& log, double seconds) {
    while (kStart + frameIndex * kFrame < kStart + seconds) Frame(log);
  }
  // After Frame this is the time at the frame's end, 2 ms past its start.
  double Elapsed() const { return system.now - kStart; }

  ScopedEnv perfVariable;
  fs::path root;
  FakeSystem system;
  GpuLog gpu;
  int frameIndex = 0;
};

// >>switch and destination

TEST_F(PerfLogTest, SwitchChoosesTheFolder) {
  struct Folder {
    bool exists;
    enum { kNone, kFile, kDirectory } marker;
  };
  const Folder plain{true, Folder::kNone}, marked{true, Folder::kFile},
      markedByFolder{true, Folder::kDirectory}, missing{false, Folder::kNone};
  // Both are negative so that they can't equal a folder's index in the comparisons below.
  constexpr int kCurrentDirectory = -1, kNowhere = -2;
  struct Case {
    const char* what;
    const char* fxPerf;  // null: not in the environment
    std::vector<Folder> folders;
    bool on;
    int logIn;  // candidate index, or one of the two above
  };
  const Case cases[] = {
      {"empty FX_PERF, no marker: first folder", "", {plain, plain, plain}, true, 0},
      {"marker only in the third folder", nullptr, {plain, plain, marked}, true, 2},
      {"a folder named perf_on marks too", nullptr, {plain, markedByFolder, plain}, true, 1},
      {"first marker wins", nullptr, {plain, marked, marked}, true, 1},
      {"a marker beats FX_PERF's first folder", "1", {plain, marked, plain}, true, 1},
      {"neither", nullptr, {plain, plain, plain}, false, kNowhere},
      {"FX_PERF without candidates: current directory", "", {}, true, kCurrentDirectory},
      {"first folder missing: lines lost", "", {missing, plain}, true, kNowhere},
  };
  // The current directory belongs to the whole process; it is put back after each case so that
  // later cases and tests don't run inside a folder that gets deleted.
  const fs::path previousDirectory = fs::current_path();
  int caseIndex = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path caseRoot = root / std::to_string(caseIndex++);
    const fs::path cwd = caseRoot / "cwd";
    fs::create_directories(cwd);
    fs::current_path(cwd);
    system.folders.clear();
    for (size_t i = 0; i < c.folders.size(); ++i) {
      const fs::path folder = caseRoot / std::to_string(i);
      system.folders.push_back(folder.string() + "/");
      // A missing folder is still offered as a candidate, but it isn't created.
      if (!c.folders[i].exists) continue;
      fs::create_directories(folder);
      if (c.folders[i].marker == Folder::kFile) Touch(folder / "perf_on");
      if (c.folders[i].marker == Folder::kDirectory) fs::create_directory(folder / "perf_on");
    }
    ScopedEnv perf("FX_PERF", c.fxPerf);
    // Cases restart at the same fake time, so without this reset the previous case's scan would
    // still look fresh and be reused.
    fx::detail::ResetPerfSwitchCache();
    frameIndex = 0;
    fx::PerfLog log = MakeLog();

    // Just past the first line's due time at 5 s and well before the second at 10 s, so a working
    // destination holds exactly one line.
    RunUntil(log, 5.1);

    EXPECT_EQ(log.On(), c.on);
    EXPECT_EQ(LineCount(cwd / "perf.log"), c.logIn == kCurrentDirectory ? 1 : 0);
    for (size_t i = 0; i < c.folders.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "folder " << i);
      const fs::path folder = caseRoot / std::to_string(i);
      EXPECT_EQ(LineCount(folder / "perf.log"), static_cast<int>(i) == c.logIn ? 1 : 0);
      // Also checks that the log did not create a missing folder in order to write there.
      EXPECT_EQ(fs::exists(folder), c.folders[i].exists);
    }
    fs::current_path(previousDirectory);
  }
}

// >>timing of lines

TEST_F(PerfLogTest, LinesEveryFiveSecondsWhileTheMarkerIsThere) {
  struct Change {
    double at;
    bool marker;
  };
  struct Case {
    const char* what;
    std::vector<Change> changes;
    double run;
    // Intervals count from the check that finds the marker, not from its creation: made at 7,
    // found at 9, lines at 14 and 19.
    std::vector<double> lines;  // seconds after the first frame
    bool onAtEnd;
  };
  // The switch is re-examined at 0, 3, 6, 9, 12 ... seconds.
  const Case cases[] = {
      {"on from the start", {{0, true}}, 16, {5, 10, 15}, true},
      {"marker made at 7, found at 9", {{0, false}, {7, true}}, 20, {14, 19}, true},
      {"marker removed at 7, off at 9", {{0, true}, {7, false}}, 20, {5}, false},
      {"back at 10.5: a fresh interval from 12", {{0, true}, {7, false}, {10.5, true}}, 18.5,
       {5, 17}, true},
  };
  int caseIndex = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Candidate("timing" + std::to_string(caseIndex++));
    fs::create_directories(folder);
    system.folders = {folder};
    fx::detail::ResetPerfSwitchCache();
    frameIndex = 0;
    fx::PerfLog log = MakeLog();

    std::vector<double> lineTimes;
    size_t nextChange = 0;
    while (kStart + frameIndex * kFrame < kStart + c.run) {
      const double t = frameIndex * kFrame;
      // Applies the changes that are due before the frame runs, so a check made in this very frame
      // already sees them.
      for (; nextChange < c.changes.size() && c.changes[nextChange].at <= t; ++nextChange) {
        if (c.changes[nextChange].marker)
          Touch(folder + "perf_on");
        else
          fs::remove(folder + "perf_on");
      }
      const int before = LineCount(folder + "perf.log");
      Frame(log);
      // Comparing the line count before and after the frame ties each line to the frame that wrote
      // it.
      if (LineCount(folder + "perf.log") > before) lineTimes.push_back(Elapsed());
    }

    ASSERT_EQ(lineTimes.size(), c.lines.size());
    for (size_t i = 0; i < lineTimes.size(); ++i) {
      // A line is written at the end of the first frame at or after its due
      // time; the 3-second checks drift by up to a frame each.
      EXPECT_GE(lineTimes[i], c.lines[i] - 1e-9) << "line " << i;
      // Five frames are about 83 ms. The line due at 17 needs the most room, as it follows the
      // checks at 3, 6, 9 and 12 and their drift adds up.
      EXPECT_LT(lineTimes[i], c.lines[i] + 5 * kFrame) << "line " << i;
    }
    EXPECT_EQ(log.On(), c.onAtEnd);
  }
}

// Log A scans while FX_PERF is set, then the variable is removed before B's first frame. B is on
// only if it took over A's result, since a new scan would find neither the variable nor a marker.
TEST_F(PerfLogTest, InstancesShareOneScan) {
  struct Case {
    const char* what;
    double firstScan;   // instance A, with FX_PERF set
    double secondFrame;  // instance B's first frame, FX_PERF gone by then
    bool secondOn;
  };
  const Case cases[] = {
      {"a scan less than 3 s old is reused", 100, 102.9, true},
      {"after 3 s the cache is scanned again", 100, 103, false},
      {"the clock went back 900 s: scanned again", 1000, 100, false},
      {"the clock went back 5 s: still within 10 s, reused", 100, 95, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::detail::ResetPerfSwitchCache();
    ScopedEnv perf("FX_PERF", "1");
    fx::PerfLog a = MakeLog(), b = MakeLog();
    system.now = c.firstScan;
    a.PerfBeginFrame();
    ASSERT_TRUE(a.On());
    perf.Set(nullptr);
    system.now = c.secondFrame;
    b.PerfBeginFrame();
    EXPECT_EQ(b.On(), c.secondOn);
  }
}

// >>GPU timestamp ring

TEST_F(PerfLogTest, TimestampRingNeverWaits) {
  // Stands for a count that is only bounded, not fixed, in the table below.
  constexpr int kSome = -1;  // some samples, but not every frame's
  struct Case {
    const char* what;
    int lag;  // polls until a result is available; < 0 never
    bool flat;
    // A result is polled once a frame from the next frame on, so the last `lag` frames are still
    // pending at the end: 240 - 1 = 239 and 240 - 4 = 236.
    int samples;  // after 240 frames
  };
  const Case cases[] = {
      {"ready at the next frame", 1, false, 239},
      {"ready four frames later: the ring still keeps up", 4, false, 236},
      {"later than the ring is long: frames without a sample", 6, false, kSome},
      {"never ready", -1, false, 0},
      {"end not after start: dropped", 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system.folders = {};
    ScopedEnv perf("FX_PERF", "");
    fx::detail::ResetPerfSwitchCache();
    // Cleared in place, because the fake timestamps write to this object by reference.
    gpu = GpuLog();
    frameIndex = 0;
    fx::PerfLog log = MakeLog(c.lag, c.flat);

    // 240 frames last 4 s, less than the 5 s interval, so no line is written and the interval
    // still holds all of them.
    for (int i = 0; i < 240; ++i) Frame(log);

    const fx::PerfInterval& interval = log.Interval();
    EXPECT_EQ(interval.frames, 240);
    if (c.samples == kSome) {
      EXPECT_GT(interval.gpuSamples, 0);
      // With lag 6 the pending frames alone would leave 234; the count must be lower still,
      // because frames that find no free pair go unmeasured.
      EXPECT_LT(interval.gpuSamples, 240 - c.lag);
    } else {
      EXPECT_EQ(interval.gpuSamples, c.samples);
    }
    if (interval.gpuSamples > 0) {
      // The sums are in milliseconds, so 0.002 s is expected as 2.0; the tolerance of 1e-3 is one
      // microsecond.
      EXPECT_NEAR(interval.gpuSum / interval.gpuSamples, kCpuSeconds * 1000.0, 1e-3);
      EXPECT_NEAR(interval.gpuMax, kCpuSeconds * 1000.0, 1e-3);
    } else {
      EXPECT_EQ(interval.gpuSum, 0.0);
      EXPECT_EQ(interval.gpuMax, 0.0);
    }
    if (c.lag < 0) {
      EXPECT_EQ(gpu.records, 8) << "four pairs, then every frame goes without";
    }
    EXPECT_EQ(gpu.makes, 1);
    EXPECT_EQ(gpu.unreadyReads, 0);
    EXPECT_EQ(gpu.recordsIntoPendingPairs, 0);
    EXPECT_EQ(gpu.pollsOfUnrecorded, 0);
  }
}

TEST_F(PerfLogTest, ReleaseDropsPendingPairsAndTheNextFrameStartsAgain) {
  ScopedEnv perf("FX_PERF", "");
  // Results that never arrive keep the pairs of the three frames pending until Release.
  fx::PerfLog log = MakeLog(-1, false);
  for (int i = 0; i < 3; ++i) Frame(log);
  log.Release();
  EXPECT_EQ(gpu.releases, 1);
  Frame(log);
  EXPECT_EQ(gpu.makes, 2);
  // Pair 0 ends at query 1. Had the ring gone on after three frames, the last query would have
  // been 7, the end of pair 3.
  EXPECT_EQ(gpu.lastRecorded, 1) << "the frame used pair 0 again";
  EXPECT_EQ(gpu.pollsOfUnrecorded, 0);
}

// >>the line

TEST(PerfLine, ExactText) {
  // Chosen for round means: 600 / 300 is 2.00 ms of CPU, 448.5 / 299 is 1.50 ms of GPU, and 300
  // frames in 5 s are 60.0 fps. The GPU mean is taken over its samples, not over the frames.
  fx::PerfInterval sampled;
  sampled.frames = 300;
  sampled.cpuSum = 600.0;
  sampled.cpuMax = 3.5;
  sampled.gpuSamples = 299;
  sampled.gpuSum = 448.5;
  sampled.gpuMax = 12.25;
  // Without samples there is no mean, and the line shows -1.00 to tell this from a measured zero.
  fx::PerfInterval noGpu = sampled;
  noGpu.gpuSamples = 0;
  noGpu.gpuSum = 0.0;
  noGpu.gpuMax = 0.0;
  // Together with a length of 0 s this covers both divisions by zero; fps and the CPU mean must
  // print as 0.
  fx::PerfInterval empty;

  struct Case {
    const char* what;
    std::string name;
    int width, height;
    float scale;
    double seconds;
    fx::PerfInterval interval;
    const char* line;
  };
  // Names are padded or cut to 16 characters. Widths are aligned right and heights left, so the x
  // stays in one column from 16x16 to 7680x4320.
  const Case cases[] = {
      {"padded name", "Qiv Glorp", 1920, 1080, 0.75f, 5.0, sampled,
       "2024-05-06 07:08:09  Qiv Glorp          1920x1080  scale  75%   60.0 fps  "
       "gpu   1.50 ms (max  12.25)  cpu  2.00 ms (max  3.50)\n"},
      {"sixteen characters printed whole", "ABCDEFGHIJKLMNOP", 7680, 4320, 1.0f, 5.0, sampled,
       "2024-05-06 07:08:09  ABCDEFGHIJKLMNOP   7680x4320  scale 100%   60.0 fps  "
       "gpu   1.50 ms (max  12.25)  cpu  2.00 ms (max  3.50)\n"},
      {"longer names keep the column", "ABCDEFGHIJKLMNOPQRS", 640, 480, 0.5f, 5.0, sampled,
       "2024-05-06 07:08:09  ABCDEFGHIJKLMNOP    640x480   scale  50%   60.0 fps  "
       "gpu   1.50 ms (max  12.25)  cpu  2.00 ms (max  3.50)\n"},
      {"no GPU sample", "Qiv Glorp", 1920, 1080, 1.0f, 5.0, noGpu,
       "2024-05-06 07:08:09  Qiv Glorp          1920x1080  scale 100%   60.0 fps  "
       "gpu  -1.00 ms (max   0.00)  cpu  2.00 ms (max  3.50)\n"},
      {"empty interval of no length", "Qiv Glorp", 16, 16, 0.25f, 0.0, empty,
       "2024-05-06 07:08:09  Qiv Glorp            16x16    scale  25%    0.0 fps  "
       "gpu  -1.00 ms (max   0.00)  cpu  0.00 ms (max  0.00)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fx::PerfLine("2024-05-06 07:08:09", c.name, c.width, c.height, c.scale, c.seconds,
                           c.interval),
              c.line);
  }
}

TEST_F(PerfLogTest, WrittenLineParsesBack) {
  const std::string folder = Candidate("parse");
  fs::create_directories(folder);
  system.folders = {folder};
  // Exactly 16 characters, so the name fills its column and the rest starts at 19 + 2 + 16 = 37,
  // where the scan below begins.
  system.name = "ABCDEFGHIJKLMNOP";
  ScopedEnv perf("FX_PERF", "");
  fx::PerfLog log = MakeLog(2, false);
  RunUntil(log, 5.1);

  ASSERT_EQ(LineCount(folder + "perf.log"), 1);
  const std::string line = FirstLine(folder + "perf.log");
  ASSERT_GT(line.size(), 40u);
  EXPECT_EQ(line.substr(0, 19), "2024-05-06 07:08:09");
  EXPECT_EQ(line.substr(19, 2), "  ");
  EXPECT_EQ(line.substr(21, 16), "ABCDEFGHIJKLMNOP");
  int width = 0, height = 0;
  double scale = 0, fps = 0, gpuMean = 0, gpuMax = 0, cpuMean = 0, cpuMax = 0;
  // A blank in the format matches any run of blanks, so the padding doesn't matter here; all eight
  // numbers must be found.
  ASSERT_EQ(std::sscanf(line.c_str() + 37,
                        " %dx%d scale %lf%% %lf fps gpu %lf ms (max %lf) cpu %lf ms (max %lf)",
                        &width, &height, &scale, &fps, &gpuMean, &gpuMax, &cpuMean, &cpuMax),
            8);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  EXPECT_EQ(scale, 50.0);
  // The line comes at the end of frame 301, 5.002 s after the interval began.
  EXPECT_NEAR(fps, 301 / 5.002, 0.05);
  // Exact comparison works because the text holds two decimals: 2.00 reads back as 2.0 whatever
  // tiny error the mean had.
  EXPECT_EQ(gpuMean, 2.0);
  EXPECT_EQ(gpuMax, 2.0);
  EXPECT_EQ(cpuMean, 2.0);
  EXPECT_EQ(cpuMax, 2.0);
}

// >>pass timings

TEST(PassTimings, SwitchIsReadOnlyAtLoad) {
  const bool atLoad = fx::PassTimesEnabled();
  {
    // Turns the variable to the opposite of its state at load: removed if it was on, set to empty
    // if it was off. A late read would then change the answer.
    ScopedEnv passTimes("FX_PASS_TIMES", atLoad ? nullptr : "");
    EXPECT_EQ(fx::PassTimesEnabled(), atLoad);
    if (!atLoad) {
      // No GL context here: any query call would fault.
      fx::PassTimerBegin(fx::kPassMain);
      fx::PassTimesEndFrame();
    }
  }
  EXPECT_EQ(fx::PassTimesEnabled(), atLoad);
}

TEST(PassTimings, LineHoldsMeansInSlotOrder) {
  // Sums over 30 frames, so each printed value is a thirtieth: 30 gives 1.000, and 0.03 gives
  // 0.001, the smallest step that three decimals show.
  const std::array<double, fx::kPassSlotCount> sums = {30, 60, 0, 1.5, 3, 300, 45, 0.03};
  EXPECT_EQ(fx::PassTimesLine(sums, 30),
            "passes ms: stab 1.000 fields 2.000 hist 0.000 pre 0.050 state 0.100 main 10.000 "
            "blit 1.500 debris 0.001\n");
}

}  // namespace
