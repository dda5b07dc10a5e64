#include "diagnostics/PassTimings.h"

#include "ffgl/FFGLObjects.h"
#include "platform/Platform.h"

namespace fx {

namespace {

constexpr int kFramesPerLine = 30;

struct PassState {
  bool enabled = false;
  FILE* out = stderr;
  std::array<ffglex::GLQuery, kPassSlotCount> queries;
  std::array<bool, kPassSlotCount> pending{};
  std::array<double, kPassSlotCount> sums{};
  int openPass = -1;
  int frames = 0;
};

// The queries belong to whichever context made them, and that context is gone
// by the time a host unloads the library: on unload the names are forgotten,
// not deleted (no GL call), and the rest is freed, so a host that loads and
// unloads the library repeatedly loses nothing.
struct PassStateHolder {
  PassState state;
  ~PassStateHolder() {
    for (ffglex::GLQuery& query : state.queries) query.Release();
  }
};

PassState& State() {
  static PassStateHolder holder;
  return holder.state;
}

// The switch is read while the module loads, so setting the variable in a
// running host changes nothing.
[[maybe_unused]] const bool kReadAtLoad = State().enabled = platform::GetEnv("FX_PASS_TIMES");

}  // namespace

void PassTimerBegin(int slot) {
  PassState& s = State();
  if (!s.enabled || slot < 0 || slot >= kPassSlotCount) return;
  if (!s.queries[0]) {
    for (ffglex::GLQuery& query : s.queries) query = ffglex::MakeQuery();
  }
  // Time-elapsed queries cannot nest: the open section ends where the next
  // one begins.
  if (s.openPass >= 0) {
    glEndQuery(GL_TIME_ELAPSED);
    s.openPass = -1;
  }
  glBeginQuery(GL_TIME_ELAPSED, s.queries[slot].Get());
  s.pending[slot] = true;
  s.openPass = slot;
}

void PassTimesEndFrame() {
  PassState& s = State();
  if (!s.enabled) return;
  if (s.openPass >= 0) {
    glEndQuery(GL_TIME_ELAPSED);
    s.openPass = -1;
  }
  for (int slot = 0; slot < kPassSlotCount; ++slot) {
    if (!s.pending[slot]) continue;
    GLuint64 ns = 0;
    glGetQueryObjectui64v(s.queries[slot].Get(), GL_QUERY_RESULT, &ns);
    s.sums[slot] += static_cast<double>(ns) / 1e6;
    s.pending[slot] = false;
  }
  ++s.frames;
  if (s.frames % kFramesPerLine != 0) return;
  const std::string line = PassTimesLine(s.sums, kFramesPerLine);
  std::fputs(line.c_str(), s.out);
  std::fflush(s.out);
  s.sums.fill(0.0);
}

bool PassTimesEnabled() { return State().enabled; }

std::string PassTimesLine(const std::array<double, kPassSlotCount>& sums, int frames) {
  const double n = frames;
  char line[256];
  std::snprintf(line, sizeof line,
                "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit "
                "%.3f debris %.3f\n",
                sums[0] / n, sums[1] / n, sums[2] / n, sums[3] / n, sums[4] / n, sums[5] / n,
                sums[6] / n, sums[7] / n);
  return line;
}

namespace detail {
void ResetPassTimes(bool enabled, FILE* out) {
  PassState& s = State();
  if (s.openPass >= 0) glEndQuery(GL_TIME_ELAPSED);
  for (ffglex::GLQuery& query : s.queries) query.Reset();
  s.pending.fill(false);
  s.sums.fill(0.0);
  s.openPass = -1;
  s.frames = 0;
  s.enabled = enabled;
  s.out = out;
}
}  // namespace detail

}  // namespace fx
