#include "diagnostics/PerfLog.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "diagnostics/UserFolders.h"
#include "ffgl/FFGLObjects.h"
#include "ffgl/FFGLPluginInfo.h"
#include "platform/Platform.h"

namespace fx {

namespace {

constexpr double kSwitchCheckSeconds = 3.0;
constexpr double kLineSeconds = 5.0;
// A shared next-scan time this far ahead of now can only come from a clock
// that went backwards (a resumed laptop, a host that changed clocks); the
// cache is then scanned again instead of being trusted for that long.
constexpr double kClockJumpSeconds = 10.0;
// The registered name is at most this long; the column is as wide.
constexpr size_t kNameWidth = 16;

struct SwitchCache {
  PerfSwitch state;
  double nextScan = 0.0;
};

// Shared by every instance of the process, so that one scan per 3 seconds
// serves all of them; the host calls their render hooks one at a time.
SwitchCache& Cache() {
  static SwitchCache cache;
  return cache;
}

class GLFrameTimestamps final : public FrameTimestamps {
 public:
  bool Made() const override { return static_cast<bool>(queries[0]); }
  void Make() override {
    for (ffglex::GLQuery& query : queries) query = ffglex::MakeQuery();
  }
  void Release() override {
    for (ffglex::GLQuery& query : queries) query.Reset();
  }
  void Record(int query) override { glQueryCounter(queries[query].Get(), GL_TIMESTAMP); }
  bool Available(int query) override {
    GLint ready = 0;
    glGetQueryObjectiv(queries[query].Get(), GL_QUERY_RESULT_AVAILABLE, &ready);
    return ready != 0;
  }
  uint64_t Nanoseconds(int query) override {
    GLuint64 ns = 0;
    glGetQueryObjectui64v(queries[query].Get(), GL_QUERY_RESULT, &ns);
    return ns;
  }

 private:
  std::array<ffglex::GLQuery, 2 * kPairs> queries;
};

int StartQuery(int pair) { return 2 * pair; }
int EndQuery(int pair) { return 2 * pair + 1; }

}  // namespace

// >>system

double PerfSystem::Now() const { return platform::MonotonicSeconds(); }

bool PerfSystem::HasEnv(const char* name) const { return platform::GetEnv(name); }

const std::vector<std::string>& PerfSystem::Folders() const { return UserFolders(); }

bool PerfSystem::PathExists(const std::string& utf8Path) const {
  return platform::PathExists(utf8Path);
}

FILE* PerfSystem::OpenFile(const std::string& utf8Path, const char* mode) const {
  return platform::OpenFile(utf8Path, mode);
}

std::string PerfSystem::LocalTimeText() const {
  const std::tm local = platform::LocalTime(std::time(nullptr));
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

std::string PerfSystem::PluginName() const {
  const CFFGLPluginInfo* record = CFFGLPluginInfo::Registered();
  return record ? record->GetName() : std::string();
}

const PerfSystem& PerfSystem::Real() {
  static const PerfSystem real;
  return real;
}

std::unique_ptr<FrameTimestamps> MakeGLFrameTimestamps() {
  return std::make_unique<GLFrameTimestamps>();
}

// >>switch

void ScanPerfSwitch(const PerfSystem& system, PerfSwitch* result) {
  result->on = system.HasEnv("FX_PERF");
  result->folder.clear();
  const std::vector<std::string>& folders = system.Folders();
  // The marker path is rebuilt in one buffer that keeps its capacity.
  static std::string marker;
  for (const std::string& candidate : folders) {
    marker.assign(candidate).append("perf_on");
    if (system.PathExists(marker)) {
      result->on = true;
      result->folder.assign(candidate);
      return;
    }
  }
  if (result->on && !folders.empty()) result->folder.assign(folders.front());
}

namespace detail {
void ResetPerfSwitchCache() { Cache() = SwitchCache(); }
}  // namespace detail

// >>line

std::string PerfLine(const std::string& localTime, const std::string& pluginName, int width,
                     int height, float scale, double seconds, const PerfInterval& interval) {
  const double fps = interval.frames / std::max(seconds, 0.001);
  const double gpuMean =
      interval.gpuSamples > 0 ? interval.gpuSum / interval.gpuSamples : -1.0;
  const double cpuMean = interval.cpuSum / std::max(interval.frames, 1);
  const std::string name = pluginName.substr(0, kNameWidth);
  char line[256];
  const int length = std::snprintf(
      line, sizeof line,
      "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms "
      "(max %5.2f)\n",
      localTime.c_str(), name.c_str(), width, height, static_cast<double>(scale) * 100.0, fps,
      gpuMean, interval.gpuMax, cpuMean, interval.cpuMax);
  if (length < 0) return std::string();
  return std::string(line, std::min(static_cast<size_t>(length), sizeof line - 1));
}

// >>instance

PerfLog::PerfLog(const PerfSystem& perfSystem, std::unique_ptr<FrameTimestamps> gpuTimestamps)
    : system(&perfSystem), timestamps(std::move(gpuTimestamps)) {}

void PerfLog::PerfBeginFrame() {
  const double now = system->Now();
  if (now >= nextSwitchCheck) {
    nextSwitchCheck = now + kSwitchCheckSeconds;
    SwitchCache& cache = Cache();
    if (now >= cache.nextScan || cache.nextScan > now + kClockJumpSeconds) {
      cache.nextScan = now + kSwitchCheckSeconds;
      ScanPerfSwitch(*system, &cache.state);
    }
    folder = cache.state.folder;
    if (!cache.state.on) {
      on = false;
      return;
    }
    if (!on) StartInterval(now);
    on = true;
  } else if (!on) {
    return;
  }

  frameStart = now;
  if (!timestamps->Made()) {
    timestamps->Make();
    pending.fill(false);
    currentPair = 0;
  }
  CollectGpuSamples();
  if (!pending[currentPair]) timestamps->Record(StartQuery(currentPair));
}

void PerfLog::CollectGpuSamples() {
  for (int pair = 0; pair < FrameTimestamps::kPairs; ++pair) {
    if (!pending[pair] || !timestamps->Available(EndQuery(pair))) continue;
    const uint64_t start = timestamps->Nanoseconds(StartQuery(pair));
    const uint64_t end = timestamps->Nanoseconds(EndQuery(pair));
    pending[pair] = false;
    if (end <= start) continue;
    const double ms = static_cast<double>(end - start) / 1e6;
    interval.gpuSum += ms;
    interval.gpuMax = std::max(interval.gpuMax, ms);
    ++interval.gpuSamples;
  }
}

void PerfLog::PerfEndFrame(int width, int height, float scale) {
  if (!on) return;
  const double now = system->Now();
  // A pair still pending when its turn comes leaves this frame without a GPU
  // sample rather than waiting for the GPU to catch up.
  if (timestamps->Made() && !pending[currentPair]) {
    timestamps->Record(EndQuery(currentPair));
    pending[currentPair] = true;
    currentPair = (currentPair + 1) % FrameTimestamps::kPairs;
  }
  const double cpu = (now - frameStart) * 1000.0;
  interval.cpuSum += cpu;
  interval.cpuMax = std::max(interval.cpuMax, cpu);
  ++interval.frames;
  if (now < nextLine) return;

  AppendLine(PerfLine(system->LocalTimeText(), system->PluginName(), width, height, scale,
                      now - intervalStart, interval));
  StartInterval(now);
}

void PerfLog::AppendLine(const std::string& line) const {
  // Binary append keeps the line endings the same on every platform; a
  // missing folder is never created, the line is simply lost.
  FILE* file = system->OpenFile(folder + "perf.log", "ab");
  if (!file) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

void PerfLog::StartInterval(double now) {
  nextLine = now + kLineSeconds;
  intervalStart = now;
  interval = PerfInterval();
}

void PerfLog::Release() {
  timestamps->Release();
  pending.fill(false);
}

}  // namespace fx
