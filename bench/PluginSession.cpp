/*
 * Steps one plugin instance frame by frame as a host would and turns counter totals into per-frame
 * averages. Input textures are built on first request, cached in two maps and lent by reference to
 * sessions, which cycle through them. A session instantiates the plugin in its constructor and
 * releases it in its destructor. CountFrames resets the counters, runs counted frames and hands
 * the totals to Summarise.
 */
#include "bench/PluginSession.h"

#include <GL/glew.h>

#include <map>
#include <utility>

#include "bench/AllocationCounter.h"
#include "bench/GLCallCounter.h"
#include "tools/hostlib/Png.h"
#include "tools/hostlib/TestPerformer.h"

namespace bench {

namespace {

// Sessions keep references to these vectors; std::map leaves them valid when other entries are
// added.
std::map<unsigned, std::vector<fxhost::InputTexture>> inputsBySize;
std::map<std::pair<std::string, bool>, std::vector<fxhost::InputTexture>> clipInputs;

void StartCounting() {
  BeginAllocationCounting();
  BeginGLCounting();
}

void StopCounting() {
  EndGLCounting();
  EndAllocationCounting();
}

}  // namespace

const std::vector<fxhost::InputTexture>& Inputs(FrameSize size) {
  auto& inputs = inputsBySize[size.width];
  if (inputs.empty()) {
    inputs.resize(kInputFrames);
    for (int i = 0; i < kInputFrames; ++i) {
      // Across the swing and the step: arm and body both move.
      fxhost::Image image = fxhost::RenderTestPerformer(
          0.4 * i, static_cast<int>(size.width), static_cast<int>(size.height));
      fxhost::FlipRows(image);
      inputs[static_cast<size_t>(i)].Upload(image.pixels.data(), size.width, size.height);
    }
  }
  return inputs;
}

const std::vector<fxhost::InputTexture>& ClipInputs(const std::string& folder, int count,
                                                    bool opaque, std::string* error) {
  auto& inputs = clipInputs[{folder, opaque}];
  if (!inputs.empty()) return inputs;
  std::vector<fxhost::Image> frames;
  // A failed read leaves the entry empty, so the next call tries the folder again.
  if (!fxhost::ReadPngSequence(folder, &frames, error, static_cast<size_t>(count)))
    return inputs;
  inputs.resize(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    // Colour is scaled by the clip's own alpha before the opaque case overwrites it, so fully
    // transparent areas turn black instead of showing their stored colour.
    fxhost::PremultiplyAlpha(frames[i]);
    if (opaque)
      for (size_t a = 3; a < frames[i].pixels.size(); a += 4) frames[i].pixels[a] = 255;
    fxhost::FlipRows(frames[i]);
    inputs[i].Upload(frames[i].pixels.data(), static_cast<unsigned>(frames[i].width),
                     static_cast<unsigned>(frames[i].height));
  }
  return inputs;
}

// Sessions using these textures must be gone first, since they hold references to the vectors.
void ReleaseInputs() {
  inputsBySize.clear();
  clipInputs.clear();
}

Session::Session(const fxhost::PluginLibrary& library, FrameSize frameSize)
    : Session(library, frameSize, Inputs(frameSize)) {}

Session::Session(const fxhost::PluginLibrary& library, FrameSize frameSize,
                 const std::vector<fxhost::InputTexture>& frames)
    : plugin(library), size(frameSize), inputs(frames) {
  framebuffer.Create(size.width, size.height);
  const FFGLViewportStruct viewport{0, 0, size.width, size.height};
  BindHost();
  const FFMixed id = plugin.Call(FF_INSTANTIATE_GL, &viewport);
  // Both a null pointer and FF_FAIL leave instance null, so Live() is false and the destructor
  // makes no call.
  if (id.PointerValue && reinterpret_cast<uintptr_t>(id.PointerValue) != uintptr_t{FF_FAIL})
    instance = id.PointerValue;
}

Session::~Session() {
  if (instance) plugin.Call(FF_DEINSTANTIATE_GL, 0u, instance);
}

void Session::Set(unsigned index, float value) {
  const SetParameterStruct s{index, FFMixedFromFloat(value)};
  plugin.Call(FF_SET_PARAMETER, &s, instance);
}

bool Session::Frame(bool counted) {
  time += kFrameSeconds;
  // With 8 inputs, the ninth call has frame at 8 and shows input 0 again. The list must not be
  // empty, as its size is the divisor.
  texture = inputs[static_cast<size_t>(frame++) % inputs.size()].Description();
  textures[0] = &texture;
  ProcessOpenGLStruct gl{1, textures, framebuffer.Name()};
  // Bound again each frame in case the plugin left another framebuffer bound, and before counting
  // starts so these GL calls stay out of the totals.
  BindHost();
  if (counted) StartCounting();
  plugin.Call(FF_SET_TIME, &time, instance);
  const bool ok = plugin.Call(FF_PROCESS_OPENGL, &gl, instance).UIntValue == FF_SUCCESS;
  if (counted) StopCounting();
  glFinish();
  return ok;
}

void Session::BindHost() {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Name());
  glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
}

PerFrame CountFrames(Session& session, int frames) {
  ResetAllocationCount();
  ResetGLCounts();
  for (int i = 0; i < frames; ++i) session.Frame(/*counted=*/true);
  const GLCounts gl = GLCountsSinceReset();
  return Summarise(gl, PluginAllocations(), frames);
}

PerFrame Summarise(const GLCounts& gl, uint64_t allocations, int frames) {
  // frames must be above zero; 15 calls over 5 frames give 3.0.
  const double n = frames;
  PerFrame result;
  result.allocations = static_cast<double>(allocations) / n;
  result.glCalls = static_cast<double>(gl.total) / n;
  result.uniformLookups = static_cast<double>(gl.Of("glGetUniformLocation")) / n;
  for (const auto& [name, count] : gl.byEntryPoint) {
    const double perFrame = static_cast<double>(count) / n;
    if (MakesObject(name)) result.objectsMade += perFrame;
    if (QueriesState(name)) result.stateQueries += perFrame;
    result.byEntryPoint.emplace_back(name, perFrame);
  }
  return result;
}

}  // namespace bench
