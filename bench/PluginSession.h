// One plugin instance driven the way a host drives it, for measuring: the
// host framebuffer bound, plugMain called directly (no state checks around
// the calls, which would be counted), performer frames cycled as input, and
// per-frame counts of what the plugin does on the CPU taken over untimed
// frames.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/GLCallCounter.h"
#include "ffgl/FFGLTypes.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/PluginLibrary.h"

namespace bench {

struct FrameSize {
  unsigned width, height;
};

// Distinct performer frames the host cycles through, so the analysis sees
// motion.
constexpr int kInputFrames = 8;
constexpr double kFrameSeconds = 1.0 / 60.0;

// The performer frames at one size, uploaded on the first call and kept
// until ReleaseInputs (which needs the context current).
const std::vector<fxhost::InputTexture>& Inputs(FrameSize size);
// The first `count` frames of a numbered PNG folder (a keyed clip, straight
// alpha), at their own size; empty with *error set when they cannot be read.
// opaque: every alpha set to 1, as an unkeyed camera would send them.
const std::vector<fxhost::InputTexture>& ClipInputs(const std::string& folder, int count,
                                                    bool opaque, std::string* error);
void ReleaseInputs();

class Session {
 public:
  // Performer frames at the output size.
  Session(const fxhost::PluginLibrary& library, FrameSize frameSize);
  // Any input frames, cycled; they must outlive the session.
  Session(const fxhost::PluginLibrary& library, FrameSize frameSize,
          const std::vector<fxhost::InputTexture>& frames);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Live() const { return instance != nullptr; }
  void Set(unsigned index, float value);
  // counted: the plugin's two calls of the frame run with the counters on.
  bool Frame(bool counted = false);
  // The host framebuffer's pixels, RGBA8, rows bottom-up.
  std::vector<uint8_t> Read() const { return framebuffer.ReadPixels(); }

 private:
  void BindHost();

  const fxhost::PluginLibrary& plugin;
  FrameSize size;
  const std::vector<fxhost::InputTexture>& inputs;
  fxhost::HostFramebuffer framebuffer;
  FFInstanceID instance = nullptr;
  double time = 0.0;
  int frame = 0;
  FFGLTextureStruct texture{};
  FFGLTextureStruct* textures[1] = {nullptr};
};

// What the plugin did per frame over `frames` counted frames.
struct PerFrame {
  double allocations = 0, glCalls = 0, uniformLookups = 0;
  double objectsMade = 0;   // calls of the entry points bench::MakesObject names
  double stateQueries = 0;  // calls of those bench::QueriesState names
  std::vector<std::pair<std::string, double>> byEntryPoint;
};
PerFrame CountFrames(Session& session, int frames);
// The same from counts taken over `frames` frames.
PerFrame Summarise(const GLCounts& gl, uint64_t allocations, int frames);

}  // namespace bench
