// The per-instance performance log: with "FX_PERF" in the environment or a
// "perf_on" marker in a candidate folder, every instance appends one line to
// "perf.log" every 5 seconds with its frame rate and its CPU and GPU frame
// times. The switch is re-examined every 3 seconds while the host runs.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fx {

// What the log needs from the outside world. Every call has the real
// behaviour by default; tests replace the clock or the folders.
class PerfSystem {
 public:
  virtual ~PerfSystem() = default;
  // Monotonic clock, seconds.
  virtual double Now() const;
  // True when the environment variable exists, even with an empty value.
  virtual bool HasEnv(const char* name) const;
  // Candidate folders in search order, each ending in a separator.
  virtual const std::vector<std::string>& Folders() const;
  // File-status query: true for a file or a folder.
  virtual bool PathExists(const std::string& utf8Path) const;
  virtual FILE* OpenFile(const std::string& utf8Path, const char* mode) const;
  // Local date and time now, "%Y-%m-%d %H:%M:%S".
  virtual std::string LocalTimeText() const;
  // The plugin's name as registered with the host.
  virtual std::string PluginName() const;

  static const PerfSystem& Real();
};

// The GPU timestamp queries of one instance: four (start, end) pairs, query
// 2i starting pair i and query 2i + 1 ending it.
class FrameTimestamps {
 public:
  static constexpr int kPairs = 4;

  virtual ~FrameTimestamps() = default;
  virtual bool Made() const = 0;
  virtual void Make() = 0;
  virtual void Release() = 0;
  // Records the GPU time into the query once the commands before it ran.
  virtual void Record(int query) = 0;
  // Asks, without waiting, whether the query's result has arrived.
  virtual bool Available(int query) = 0;
  // The recorded time; only called once Available said yes.
  virtual uint64_t Nanoseconds(int query) = 0;
};

// Queries on the GL context current at each call; no GL call before Make.
std::unique_ptr<FrameTimestamps> MakeGLFrameTimestamps();

// Frame times gathered over one 5-second interval, in milliseconds.
struct PerfInterval {
  double cpuSum = 0.0;
  double cpuMax = 0.0;
  double gpuSum = 0.0;
  double gpuMax = 0.0;
  int32_t frames = 0;
  int32_t gpuSamples = 0;
};

// Whether the log is on and where it goes (empty: the current directory).
struct PerfSwitch {
  bool on = false;
  std::string folder;
};

// One scan of the environment and the candidate folders. A marker in a
// folder switches the log on and sends it there; "FX_PERF" alone sends it to
// the first candidate folder. Writes into *result, reusing its storage, so a
// scan during a show allocates nothing once the strings have their size.
void ScanPerfSwitch(const PerfSystem& system, PerfSwitch* result);

// One line of "perf.log" for an interval of `seconds` that ended now.
std::string PerfLine(const std::string& localTime, const std::string& pluginName, int width,
                     int height, float scale, double seconds, const PerfInterval& interval);

class PerfLog {
 public:
  explicit PerfLog(const PerfSystem& system = PerfSystem::Real(),
                   std::unique_ptr<FrameTimestamps> timestamps = MakeGLFrameTimestamps());

  // At the start of every frame, before any pass: refreshes the switch and,
  // while on, collects finished GPU samples and starts this frame's timing.
  void PerfBeginFrame();
  // At the end of every completed frame, with the host viewport size and the
  // frame's render scale; writes a line when one is due.
  void PerfEndFrame(int width, int height, float scale);
  // Deletes the GPU queries; the next frame start makes them again.
  void Release();

  bool On() const { return on; }
  const std::string& Folder() const { return folder; }
  const PerfInterval& Interval() const { return interval; }

 private:
  void StartInterval(double now);
  void CollectGpuSamples();
  void AppendLine(const std::string& line) const;

  const PerfSystem* system;
  std::unique_ptr<FrameTimestamps> timestamps;
  bool on = false;
  std::string folder;
  double nextSwitchCheck = 0.0;
  double nextLine = 0.0;
  double intervalStart = 0.0;
  double frameStart = 0.0;
  PerfInterval interval;
  std::array<bool, FrameTimestamps::kPairs> pending{};
  int currentPair = 0;
};

namespace detail {
// Forgets the switch shared by all instances, so the next check scans.
void ResetPerfSwitchCache();
}  // namespace detail

}  // namespace fx
