// Frame time of Qiv Glorp against a copy effect (the floor) on one renderer,
// and what the plugin does on the CPU per frame once warmed up: heap
// allocations, GL calls, uniform-location lookups, GL objects made.
//
// Both plugins are loaded the way a host loads them (dlopen + plugMain). The
// timed loop calls plugMain directly with the host framebuffer bound and ends
// every frame with glFinish, so the GPU work lands in the frame that caused
// it. The counts come from separate, untimed frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/GLCallCounter.h"
#include "bench/PluginSession.h"
#include "ffgl/FFGLTypes.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/PluginLibrary.h"
#include "tools/hostlib/TestPerformer.h"

#include <GL/glew.h>

namespace {

// Targets are made lazily on the first frames and the motion history fills in
// a few more; counts before that include the one-off set-up. Kept small
// because one Glorp frame takes seconds on llvmpipe at 1080p.
constexpr int kWarmUpFrames = 10;
constexpr int kCountedFrames = 5;
using Size = bench::FrameSize;
const Size kSizes[] = {{640, 360}, {1280, 720}, {1920, 1080}};

struct Setting {
  const char* name;
  float value;
};

struct Case {
  const char* name;
  bool floor;  // the passthrough
  std::vector<Setting> settings;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"Passthrough", true, {}},
      {"Glorp/Defaults", false, {}},
      {"Glorp/Motion", false, {{"Motion_Mode", 1.0f}}},
      {"Glorp/AutoDebris", false, {{"Material", 1.0f}, {"Debris", 0.6f}}},
      {"Glorp/Scale50", false, {{"Render_Scale", 3.0f}}},
  };
  return cases;
}

struct Plugins {
  fxhost::PluginLibrary glorp, passthrough;
  std::vector<fxhost::ParamRow> glorpParams;
};
Plugins* plugins = nullptr;

// Floor ms per frame by width, from the passthrough run earlier in this process.
std::map<unsigned, double> floorMs;
// GL calls by entry point, per frame, for the summary printed at the end.
std::map<std::string, std::vector<std::pair<std::string, double>>> glBreakdown;

// One instance per benchmark, kept across Google Benchmark's calls of the same
// benchmark (it calls again with more iterations), so instantiation, warm-up
// and counting happen once.
struct Prepared {
  std::string name;
  std::unique_ptr<bench::Session> session;
  bench::PerFrame counts;
  std::string error;
};

Prepared current;

Prepared& Prepare(const Case& c, Size size, const std::string& name) {
  if (current.name == name) return current;
  current = Prepared{};  // the previous instance goes before the next is made
  current.name = name;
  current.session =
      std::make_unique<bench::Session>(c.floor ? plugins->passthrough : plugins->glorp, size);
  if (!current.session->Live()) {
    current.error = "instantiate failed";
    return current;
  }
  for (const Setting& s : c.settings)
    for (const auto& row : plugins->glorpParams)
      if (row.name == s.name) current.session->Set(row.index, s.value);
  for (int i = 0; i < kWarmUpFrames; ++i) {
    if (!current.session->Frame()) {
      current.error = "process frame failed";
      return current;
    }
  }
  current.counts = bench::CountFrames(*current.session, kCountedFrames);
  return current;
}

void RunCase(benchmark::State& state, const Case* c, Size size, std::string name) {
  Prepared& prepared = Prepare(*c, size, name);
  if (!prepared.error.empty()) {
    state.SkipWithError(prepared.error.c_str());
    return;
  }
  bench::Session& session = *prepared.session;
  const bench::PerFrame& counts = prepared.counts;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) session.Frame();
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  const double ms = elapsed.count() / static_cast<double>(std::max<int64_t>(state.iterations(), 1));

  if (c->floor) floorMs[size.width] = ms;
  state.counters["ms_frame"] = ms;
  const auto floor = floorMs.find(size.width);
  if (floor != floorMs.end() && floor->second > 0.0) state.counters["x_floor"] = ms / floor->second;
  state.counters["allocs"] = counts.allocations;
  state.counters["gl_calls"] = counts.glCalls;
  state.counters["uniform_lookups"] = counts.uniformLookups;
  state.counters["objects_made"] = counts.objectsMade;
  state.counters["state_queries"] = counts.stateQueries;
  glBreakdown[name] = counts.byEntryPoint;
}

void PrintBreakdown() {
  std::fprintf(stderr, "\nGL calls per frame by entry point (after warm-up):\n");
  for (const auto& [name, rows] : glBreakdown) {
    std::fprintf(stderr, "%s\n", name.c_str());
    for (const auto& [entryPoint, perFrame] : rows)
      std::fprintf(stderr, "  %-26s %8.2f\n", entryPoint.c_str(), perFrame);
  }
}

std::string PathFromEnv(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? value : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  bench::InstallGLCallCounter();
  fxhost::HeadlessGL gl;
  std::string error;
  if (!gl.Create(&error)) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return 1;
  }
  Plugins loaded;
  const std::string paths[2] = {PathFromEnv("QIV_BENCH_GLORP", QIV_PLUGIN_PATH),
                                PathFromEnv("QIV_BENCH_FLOOR", QIV_PASSTHROUGH_PATH)};
  if (!loaded.glorp.Load(paths[0], &error) || !loaded.passthrough.Load(paths[1], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  loaded.glorp.Initialise();
  loaded.passthrough.Initialise();
  loaded.glorpParams = loaded.glorp.ReadParameters();
  plugins = &loaded;
  bench::InstallAllocationCounter(paths, 2);

  benchmark::AddCustomContext("renderer",
                              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  // The floor of each size runs before the effect at that size, so every
  // ratio compares measurements taken moments apart.
  for (const Size size : kSizes) {
    for (const Case& c : Cases()) {
      const std::string name = std::string(c.name) + "/" + std::to_string(size.width) + "x" +
                               std::to_string(size.height);
      benchmark::RegisterBenchmark(name.c_str(), RunCase, &c, size, name)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(0.1);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintBreakdown();
  // GL objects go while the context is still current.
  current = Prepared{};
  bench::ReleaseInputs();
  plugins = nullptr;
  return 0;
}
