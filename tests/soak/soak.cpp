// The soak: a long show in one GL context. Three instances of the plugin (a
// 320x180 preview and two 1280x720 layers, one of them on a busy host) take
// frames from the test performer; every frame each instance gets random
// parameter values, the host time and the beat, and every so often all three
// are resized. Every call is checked for GL errors and for the host's GL state
// (HostInstance does both). At the end every instance is deinstantiated and
// the GL objects still alive are counted; resident memory is sampled on the way.
//
//   qiv_soak [--plugin PATH] [--frames N] [--resize-every N] [--seed N]
//            [--report-every N] [--rss-from N] [--rss-limit-mb X] [--minutes M]
//
// --minutes, SIGINT or SIGTERM end the show early, after the frame in hand;
// the end checks and the summary still run, over the frames shown.
// Prints one progress line per report interval and a summary; exits 0 only
// when nothing went wrong: no GL error, no state difference, every frame
// answered success, nothing alive after the last deinstantiate (the
// process-wide pass-timing queries excepted) and the memory in use flat after
// frame --rss-from: the least-squares line through one sample per frame rises
// by at most --rss-limit-mb over the frames measured. The line, not the peak,
// decides, because memory swings with every resize (targets are remade at the
// new size); a leak shows as a rise that lasts.
//
// Memory in use is the resident memory less what the C allocator holds free:
// the blocks it keeps for reuse after they were freed (and, under
// AddressSanitizer, its quarantine of freed blocks). Freed texture storage
// (the driver allocates it with malloc) and the host's frame pictures stay
// resident in the allocator's heap, which grows with its fragmentation for
// the first hours of a show while nothing is in use for longer: resident
// memory rises without a leak. Both lines are printed; the one of the memory
// in use decides.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tools/hostlib/GLNames.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/PluginLibrary.h"
#include "tools/hostlib/TestPerformer.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QIV_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QIV_SOAK_ASAN)
#define QIV_SOAK_ASAN 1
#endif
#ifdef QIV_SOAK_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

struct Options {
  std::string plugin = QIV_PLUGIN_PATH;
  long frames = 10000;
  long resizeEvery = 500;
  long reportEvery = 100;
  long rssFrom = 500;
  double rssLimitMb = 32.0;
  double minutes = 0.0;  // 0: no time limit
  unsigned seed = 1;
};

volatile std::sig_atomic_t g_stop = 0;
void RequestStop(int) { g_stop = 1; }

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "qiv_soak: %s needs a value\n", arg.c_str());
      return false;
    }
    const char* value = argv[++i];
    char* end = nullptr;
    if (arg == "--plugin") {
      options->plugin = value;
      continue;
    }
    if (arg == "--rss-limit-mb") {
      options->rssLimitMb = std::strtod(value, &end);
    } else if (arg == "--minutes") {
      options->minutes = std::strtod(value, &end);
    } else {
      const long n = std::strtol(value, &end, 10);
      if (arg == "--frames") options->frames = n;
      else if (arg == "--resize-every") options->resizeEvery = n;
      else if (arg == "--report-every") options->reportEvery = n;
      else if (arg == "--rss-from") options->rssFrom = n;
      else if (arg == "--seed") options->seed = static_cast<unsigned>(n);
      else {
        std::fprintf(stderr, "qiv_soak: unknown option %s\n", arg.c_str());
        return false;
      }
    }
    if (end == value || *end != '\0') {
      std::fprintf(stderr, "qiv_soak: %s: not a number: %s\n", arg.c_str(), value);
      return false;
    }
  }
  if (options->frames < 1 || options->resizeEvery < 1 || options->reportEvery < 1) {
    std::fprintf(stderr, "qiv_soak: --frames, --resize-every and --report-every must be >= 1\n");
    return false;
  }
  return true;
}

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Bytes the C heap holds for live allocations (small blocks and mapped large
// ones), whatever the allocator keeps from the system besides: a leak shows
// here, an allocator that keeps freed memory shows only in the resident size.
double HeapInUseMb() {
#ifdef QIV_SOAK_ASAN
  return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / 1048576.0;
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
#endif
}

// Bytes the C allocator has from the system and holds free: freed blocks kept
// for reuse (glibc: every arena's free chunks, the top one included) or, under
// AddressSanitizer, everything it mapped that is not handed out (its
// quarantine and free lists). Counted as resident, which the pages of freed
// blocks it has written to are.
double AllocatorFreeMb() {
#ifdef QIV_SOAK_ASAN
  const size_t heap = __sanitizer_get_heap_size();
  const size_t used = __sanitizer_get_current_allocated_bytes();
  return heap > used ? static_cast<double>(heap - used) / 1048576.0 : 0.0;
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.fordblks) / 1048576.0;
#endif
}

struct Size {
  unsigned width, height;
};

// The least-squares line through (frame, resident MB) samples.
class MemoryTrend {
 public:
  void Add(long frame, double mb) {
    if (count_ == 0) first_ = frame;
    last_ = frame;
    const double x = static_cast<double>(frame - first_);
    ++count_;
    sx_ += x;
    sy_ += mb;
    sxx_ += x * x;
    sxy_ += x * mb;
  }
  bool Measured() const { return count_ > 0; }
  // MB per frame; 0 with fewer than two samples.
  double Slope() const {
    const double n = static_cast<double>(count_);
    const double d = n * sxx_ - sx_ * sx_;
    return count_ < 2 || d <= 0.0 ? 0.0 : (n * sxy_ - sx_ * sy_) / d;
  }
  // What the line rises by from the first sample to the last.
  double Growth() const { return Slope() * static_cast<double>(last_ - first_); }
  long Frames() const { return last_ - first_; }

 private:
  long count_ = 0, first_ = 0, last_ = 0;
  double sx_ = 0.0, sy_ = 0.0, sxx_ = 0.0, sxy_ = 0.0;
};

// One layer of the show: its instance, its input and the sizes it cycles
// through on resizes (the first is its size at instantiation).
struct Layer {
  const char* name;
  std::vector<Size> sizes;
  fxhost::HostGLSetup setup;
  std::unique_ptr<fxhost::HostInstance> host;
  std::unique_ptr<fxhost::InputTexture> input;
  size_t sizeIndex = 0;
  long failedFrames = 0;
  long problemsSeen = 0;
};

// A random value for one parameter: mostly inside its range, now and then
// at or beyond its ends, rarely not a number.
float RandomValue(const fxhost::ParamRow& row, std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float roll = unit(rng);
  if (roll < 0.01f) return std::nanf("");
  if (roll < 0.03f) return row.min - (row.max - row.min) * unit(rng);
  if (roll < 0.05f) return row.max + (row.max - row.min) * unit(rng);
  if (!row.labels.empty())
    return static_cast<float>(std::uniform_int_distribution<size_t>(0, row.labels.size() - 1)(rng));
  if (roll < 0.08f) return row.min;
  if (roll < 0.11f) return row.max;
  return row.min + (row.max - row.min) * unit(rng);
}

void PrintProblems(const Layer& layer, long frame) {
  const std::vector<std::string>& problems = layer.host->Problems();
  for (size_t i = 0; i < problems.size() && i < 8; ++i)
    std::printf("  frame %ld, %s: %s\n", frame, layer.name, problems[i].c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  // The look runs on the host's time, as a show synced to the host does.
  setenv("FX_DEMO_CLOCK", "1", 0);

  // The context lives until the process ends: once eglTerminate unloads
  // Mesa's driver, the leak checker can no longer say whose a block of the
  // driver's was, and the soak's own leak check must stay about the plugin.
  // The plugin library, on the other hand, is unloaded before the end, so
  // whatever it fails to free on unload is reported.
  static fxhost::HeadlessGL& gl = *new fxhost::HeadlessGL;
  std::string error;
  if (!gl.Create(&error)) {
    std::fprintf(stderr, "qiv_soak: no GL context: %s\n", error.c_str());
    return 2;
  }
  fxhost::PluginLibrary plugin;
  if (!plugin.Load(options.plugin, &error) || !plugin.Initialise()) {
    std::fprintf(stderr, "qiv_soak: cannot load %s: %s\n", options.plugin.c_str(), error.c_str());
    return 2;
  }
  const std::vector<fxhost::ParamRow> params = plugin.ReadParameters();
  const fxhost::LiveGLNames before = fxhost::LiveGLNames::Scan();

  std::vector<Layer> layers;
  layers.push_back({"preview", {{320, 180}, {384, 216}, {256, 144}}, fxhost::HostGLSetup::Plain(),
                    nullptr, nullptr});
  layers.push_back({"layer A", {{1280, 720}, {1024, 576}, {1280, 800}}, fxhost::HostGLSetup::Busy(),
                    nullptr, nullptr});
  layers.push_back({"layer B", {{1280, 720}, {1366, 768}, {960, 540}}, fxhost::HostGLSetup::Plain(),
                    nullptr, nullptr});
  for (Layer& layer : layers) {
    layer.host = std::make_unique<fxhost::HostInstance>(plugin, layer.setup);
    layer.input = std::make_unique<fxhost::InputTexture>();
    if (!layer.host->Instantiate(layer.sizes[0].width, layer.sizes[0].height, &error)) {
      std::fprintf(stderr, "qiv_soak: %s: %s\n", layer.name, error.c_str());
      return 1;
    }
  }

  std::mt19937 rng(options.seed);
  const double dt = 1.0 / 60.0;
  double rssAtStart = 0.0, rssPeak = 0.0, rssLow = 0.0, rssLast = 0.0;
  double usedAtStart = 0.0, usedPeak = 0.0, usedLow = 0.0, usedLast = 0.0;
  MemoryTrend trend, heapTrend, usedTrend;
  long problems = 0, failedFrames = 0;
  const auto started = std::chrono::steady_clock::now();
  std::printf("qiv_soak: %ld frames, resize every %ld, seed %u, plugin %s\n", options.frames,
              options.resizeEvery, options.seed, options.plugin.c_str());
  std::fflush(stdout);

  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  long shown = 0;
  for (long frame = 1; frame <= options.frames; ++frame) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (g_stop || (options.minutes > 0.0 && elapsed >= options.minutes * 60.0)) {
      std::printf("stopped early after frame %ld\n", shown);
      break;
    }
    shown = frame;
    const double t = static_cast<double>(frame) * dt;
    if (frame % options.resizeEvery == 0) {
      for (Layer& layer : layers) {
        layer.sizeIndex = (layer.sizeIndex + 1) % layer.sizes.size();
        const Size s = layer.sizes[layer.sizeIndex];
        if (!layer.host->Resize(s.width, s.height))
          std::printf("  frame %ld, %s: resize to %ux%u failed\n", frame, layer.name, s.width,
                      s.height);
      }
    }
    for (Layer& layer : layers) {
      fxhost::HostInstance& host = *layer.host;
      const FFGLViewportStruct viewport = host.Viewport();
      const fxhost::Image picture = fxhost::RenderTestPerformer(
          t, static_cast<int>(viewport.width), static_cast<int>(viewport.height));
      const fxhost::Image rows = fxhost::FlippedRows(picture);
      layer.input->Upload(rows.pixels.data(), viewport.width, viewport.height);

      const int changes = std::uniform_int_distribution<int>(1, 3)(rng);
      for (int c = 0; c < changes && !params.empty(); ++c) {
        const fxhost::ParamRow& row =
            params[std::uniform_int_distribution<size_t>(0, params.size() - 1)(rng)];
        host.SetParameter(row.index, RandomValue(row, rng));
      }
      host.SetTime(t);
      host.SetBeat(120.0f, static_cast<float>(std::fmod(t * 0.5, 1.0)));
      if (!host.ProcessFrame(layer.input.get())) {
        ++layer.failedFrames;
        ++failedFrames;
        if (layer.failedFrames <= 5) std::printf("  frame %ld, %s: frame failed\n", frame, layer.name);
      }
      if (!host.Problems().empty()) {
        if (layer.problemsSeen < 5) PrintProblems(layer, frame);
        layer.problemsSeen += static_cast<long>(host.Problems().size());
        problems += static_cast<long>(host.Problems().size());
        host.ClearProblems();
      }
    }

    rssLast = ResidentMb();
    usedLast = rssLast - AllocatorFreeMb();
    if (frame == options.rssFrom) {
      rssAtStart = rssLow = rssLast;
      usedAtStart = usedLow = usedLast;
    }
    if (frame >= options.rssFrom) {
      rssPeak = std::max(rssPeak, rssLast);
      rssLow = std::min(rssLow, rssLast);
      usedPeak = std::max(usedPeak, usedLast);
      usedLow = std::min(usedLow, usedLast);
      trend.Add(frame, rssLast);
      usedTrend.Add(frame, usedLast);
      heapTrend.Add(frame, HeapInUseMb());
    }
    if (frame % options.reportEvery == 0 || frame == options.frames) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("frame %ld  %.0f s  rss %.1f MB  in use %.1f MB  heap %.1f MB  problems %ld  "
                  "failed frames %ld\n",
                  frame, seconds, rssLast, usedLast, HeapInUseMb(), problems, failedFrames);
      std::fflush(stdout);
    }
  }

  for (Layer& layer : layers) {
    layer.host->Deinstantiate();
    problems += static_cast<long>(layer.host->Problems().size());
    PrintProblems(layer, shown);
    layer.host.reset();
    layer.input.reset();
  }
  const fxhost::LiveGLNames after = fxhost::LiveGLNames::Scan();
  const std::vector<std::string> alive = after.AddedSince(before, {fxhost::GLKind::Query});
  const std::vector<std::string> queries = after.AddedSince(before);
  const bool rssMeasured = trend.Measured();
  const double usedGrowth = usedTrend.Growth();

  std::printf("summary: %ld frames x %zu instances, %ld GL errors or state differences, "
              "%ld failed frames\n",
              shown, layers.size(), problems, failedFrames);
  std::printf("summary: GL objects alive after the last deinstantiate: %zu kinds%s\n",
              alive.size(), alive.empty() ? "" : ":");
  for (const std::string& line : alive) std::printf("  %s\n", line.c_str());
  if (queries.size() > alive.size())
    std::printf("summary: pass-timing queries kept for the process (excepted)\n");
  if (rssMeasured) {
    std::printf("summary: memory in use (resident less what the C allocator holds free) %.1f MB "
                "at frame %ld, then between %.1f and %.1f MB, %.1f MB at the end; trend over %ld "
                "frames %+.1f MB (%+.2f MB per 1,000 frames, limit %.1f MB)\n",
                usedAtStart, options.rssFrom, usedLow, usedPeak, usedLast, usedTrend.Frames(),
                usedGrowth, usedTrend.Slope() * 1000.0, options.rssLimitMb);
    std::printf("summary: resident memory %.1f MB at frame %ld, then between %.1f and %.1f MB, "
                "%.1f MB at the end; trend over %ld frames %+.1f MB (%+.2f MB per 1,000 frames; "
                "the allocator's free blocks included, not judged)\n",
                rssAtStart, options.rssFrom, rssLow, rssPeak, rssLast, trend.Frames(),
                trend.Growth(), trend.Slope() * 1000.0);
  }
  if (heapTrend.Measured())
    std::printf("summary: C heap in use: trend over %ld frames %+.1f MB (%+.2f MB per 1,000 "
                "frames)\n",
                heapTrend.Frames(), heapTrend.Growth(), heapTrend.Slope() * 1000.0);
  const bool ok = problems == 0 && failedFrames == 0 && alive.empty() &&
                  usedGrowth <= options.rssLimitMb;
  std::printf("summary: %s\n", ok ? "clean" : "FAILED");
  plugin.Call(FF_DEINITIALISE, 0u);
  plugin.Unload();
  return ok ? 0 : 1;
}
