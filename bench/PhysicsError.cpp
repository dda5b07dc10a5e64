// How far the GPU's body-physics step is from the float64 reference step
// (tools/hostlib/PhysicsReference.h), frame by frame over a recorded
// sequence. One Glorp instance (linked in) draws every frame; after each,
// the mask field of the frame and the physics field and spring state it
// wrote are read back, and the reference recomputes that one step from the
// same mask field and the physics and spring fields the frame started from
// (read back after the frame before), with the frame's interval, warm-up
// and Inertia. Not a timing: run it at any priority.
//
//   qiv_physics_error [--sequence swing|footage|both] [--frames N]
//                     [--inertia X] [--size WxH] [--footage DIR]
//
// swing:   the built-in performer at 30 fps from loop time 0.8 s, at --size
//          (256x144): with the default 30 frames the arm's second fast
//          swing, up to its peak at 1.5 s and most of the way down to rest
//          at 2 s; with 60, also the first 0.77 s of the side step.
// footage: the PNG sequence in --footage (../shared/footage/dance-twirl) at
//          its own size, 30 fps, at most --frames frames (it has 60).
// Per frame and field: per channel the largest error, the 99th percentile
// and the mean over the live texels (where either side wrote anything but
// zero); at the end the same over the sequence (the largest per-frame
// value for max and p99, the live-weighted mean for the mean) and the
// largest |value| of the reference, for scale. A second table gives the
// error beyond what storing the exact value in the fields' half floats
// would make: |GPU - reference| less half a half-float step of the value,
// 0 where the GPU wrote the exact value rounded to the nearest half float.
// Most of the first table is that rounding; the second shows what the
// arithmetic and the filtering add to it.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/PhysicsReference.h"
#include "tools/hostlib/Png.h"
#include "tools/hostlib/TestPerformer.h"
#include "tools/hostlib/TextureReadback.h"

namespace {

constexpr double kFps = 30.0;
constexpr double kSwingStart = 0.8;
constexpr fxhost::DifferenceLimits kStats{0.0, /*fraction=*/0.99, 0.0, HUGE_VAL, 0};

struct Options {
  std::string sequence = "both";
  long frames = 30;
  double inertia = 2.0;
  unsigned width = 256, height = 144;
  std::string footage = QIV_FOOTAGE_DIR;
};

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const char* v = argv[i + 1];
    if (arg == "--sequence") o->sequence = v;
    else if (arg == "--frames") o->frames = std::atol(v);
    else if (arg == "--inertia") o->inertia = std::atof(v);
    else if (arg == "--footage") o->footage = v;
    else if (arg == "--size") {
      if (std::sscanf(v, "%ux%u", &o->width, &o->height) != 2) return false;
    } else {
      return false;
    }
  }
  return (argc % 2) == 1 && o->frames > 0 && o->width > 0 && o->height > 0 &&
         (o->sequence == "swing" || o->sequence == "footage" || o->sequence == "both");
}

// Half of the step between neighbouring half floats at `v`.
double HalfFloatHalfStep(double v) {
  v = std::fabs(v);
  if (v < std::ldexp(1.0, -14)) return std::ldexp(1.0, -25);  // subnormal: steps of 2^-24
  int exponent = 0;
  std::frexp(v, &exponent);  // v = m 2^exponent, m in [0.5, 1)
  return std::ldexp(1.0, exponent - 1 - 10 - 1);
}

// The reference moved towards what the GPU wrote by up to half a storage
// step, so comparing the GPU with it leaves only the error beyond storage.
fxhost::PhysicsStepResult WithinStorageOf(fxhost::PhysicsStepResult reference,
                                          const fxhost::TexelGrid& gpuSpring,
                                          const fxhost::TexelGrid& gpuPhysics) {
  const auto move = [](std::vector<fxhost::Texel64>& ref, const fxhost::TexelGrid& gpu) {
    for (size_t i = 0; i < ref.size() && i < gpu.texels.size(); ++i)
      for (size_t c = 0; c < 4; ++c) {
        const double written = gpu.texels[i][c];
        const double h = std::max(HalfFloatHalfStep(ref[i][c]), HalfFloatHalfStep(written));
        ref[i][c] = std::min(std::max(ref[i][c], written - h), written + h);
      }
  };
  move(reference.spring, gpuSpring);
  move(reference.physics, gpuPhysics);
  return reference;
}

// Per channel over a sequence: 0-3 spring, 4-7 physics.
struct Summary {
  std::array<double, 8> largest{}, percentile{}, meanSum{}, value{};
  long live = 0;
  int frames = 0;

  void Add(const fxhost::PhysicsStepError& e, const fxhost::PhysicsStepResult& reference) {
    for (size_t c = 0; c < 8; ++c) {
      const fxhost::ChannelDifference& d = c < 4 ? e.spring[c] : e.physics[c - 4];
      largest[c] = std::max(largest[c], d.largest);
      percentile[c] = std::max(percentile[c], d.percentile);
      meanSum[c] += d.mean * static_cast<double>(e.liveTexels);
    }
    for (size_t i = 0; i < reference.spring.size(); ++i)
      for (size_t c = 0; c < 4; ++c) {
        value[c] = std::max(value[c], std::fabs(reference.spring[i][c]));
        value[4 + c] = std::max(value[4 + c], std::fabs(reference.physics[i][c]));
      }
    live += e.liveTexels;
    ++frames;
  }
};

void PrintFrame(int frame, double t, double dt, double warm, const fxhost::PhysicsStepError& e) {
  const char* names[2] = {"spring", "physics"};
  const fxhost::Differences* fields[2] = {&e.spring, &e.physics};
  for (int f = 0; f < 2; ++f) {
    std::printf("%5d %6.3f %7.5f %4.0f %7ld %-8s", frame, t, dt, warm, e.liveTexels, names[f]);
    for (const fxhost::ChannelDifference& d : fields[f]->channels)
      std::printf(" | %9.3g %9.3g %9.3g", d.largest, d.percentile, d.mean);
    std::printf("\n");
  }
}

void PrintSummary(const char* name, const char* what, const Summary& s) {
  std::printf("\n%s: %d frames compared, %ld live texels in all%s\n", name, s.frames, s.live,
              what);
  std::printf("%-10s %12s %12s %12s %12s\n", "channel", "max", "p99 (worst)", "mean",
              "max |ref|");
  const char* channels[8] = {"spring.r", "spring.g", "spring.b", "spring.a",
                             "phys.r",   "phys.g",   "phys.b",   "phys.a"};
  for (size_t c = 0; c < 8; ++c)
    std::printf("%-10s %12.3g %12.3g %12.3g %12.3g\n", channels[c], s.largest[c],
                s.percentile[c], s.live ? s.meanSum[c] / static_cast<double>(s.live) : 0.0,
                s.value[c]);
  std::fflush(stdout);
}

// One Glorp instance over `pictures` (premultiplied, top row first) at 30 fps.
bool RunSequence(const char* name, const std::vector<fxhost::Image>& pictures,
                 const Options& o, double startTime) {
  const unsigned w = static_cast<unsigned>(pictures.front().width);
  const unsigned h = static_cast<unsigned>(pictures.front().height);
  fxhost::HostFramebuffer host;
  fxhost::InputTexture input;
  std::string error;
  if (!host.Create(w, h, &error)) {
    std::fprintf(stderr, "qiv_physics_error: %s\n", error.c_str());
    return false;
  }
  Glorp effect;
  effect.FindParam("Inertia")->SetValue(static_cast<float>(o.inertia));
  const FFGLViewportStruct viewport{0, 0, w, h};
  if (effect.InitGL(&viewport) != FF_SUCCESS) {
    std::fprintf(stderr, "qiv_physics_error: the effect did not start\n");
    return false;
  }
  std::printf("\n%s: %ux%u, %zu frames at %.0f fps, Inertia %.2f\n", name, w, h, pictures.size(),
              kFps, o.inertia);
  std::printf("%5s %6s %7s %4s %7s %-8s | %s\n", "frame", "t", "dt", "warm", "live", "field",
              "per channel r g b a: max p99 mean");
  const fx::PhysicsPairs& physics = fx::Inspect(effect).Fields().physics;
  fxhost::TexelGrid springBefore, physicsBefore;
  Summary summary, beyond;
  for (size_t f = 0; f < pictures.size(); ++f) {
    const double t = startTime + static_cast<double>(f) / kFps;
    fxhost::Image picture = pictures[f];
    fxhost::FlipRows(picture);
    input.Upload(picture.pixels.data(), w, h);
    const double warm = physics.Warm();
    glBindFramebuffer(GL_FRAMEBUFFER, host.Name());
    glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    effect.SetTime(t);
    FFGLTextureStruct desc = input.Description();
    FFGLTextureStruct* inputs[1] = {&desc};
    ProcessOpenGLStruct frame{1, inputs, host.Name()};
    if (effect.ProcessOpenGL(&frame) != FF_SUCCESS) {
      std::fprintf(stderr, "qiv_physics_error: frame %zu failed\n", f);
      return false;
    }
    const auto read = [](const fx::RenderTarget& target) {
      return fxhost::ReadTextureTexels(target.Texture(), target.Width(), target.Height());
    };
    const fxhost::TexelGrid mask = read(fx::Inspect(effect).Fields().mask.Current());
    fxhost::TexelGrid springAfter = read(physics.spring[physics.current]);
    fxhost::TexelGrid physicsAfter = read(physics.field[physics.current]);
    // The first frame makes the targets: what its step read was never seen.
    if (!springBefore.texels.empty() && springBefore.width == mask.width &&
        springBefore.height == mask.height) {
      const fxhost::PhysicsStepInputs in{&mask, &physicsBefore, &springBefore,
                                         fx::Inspect(effect).FrameInterval(), warm, o.inertia};
      const fxhost::PhysicsStepResult reference = fxhost::PhysicsStep(in);
      const fxhost::PhysicsStepError e =
          fxhost::CompareWithReference(reference, springAfter, physicsAfter, kStats);
      if (!e.spring.mismatch.empty()) {
        std::fprintf(stderr, "qiv_physics_error: frame %zu: %s\n", f, e.spring.mismatch.c_str());
        return false;
      }
      PrintFrame(static_cast<int>(f), t, in.dt, warm, e);
      summary.Add(e, reference);
      beyond.Add(fxhost::CompareWithReference(
                     WithinStorageOf(reference, springAfter, physicsAfter), springAfter,
                     physicsAfter, kStats),
                 reference);
    }
    springBefore = std::move(springAfter);
    physicsBefore = std::move(physicsAfter);
    std::fflush(stdout);
  }
  effect.DeInitGL();
  input.Release();
  host.Release();
  PrintSummary(name, "", summary);
  PrintSummary(name, "; beyond half-float storage", beyond);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: qiv_physics_error [--sequence swing|footage|both] [--frames N] "
                 "[--inertia X] [--size WxH] [--footage DIR]\n");
    return 2;
  }
  setenv("FX_DEMO_CLOCK", "1", 0);
  fxhost::HeadlessGL gl;
  std::string error;
  if (!gl.Create(&error)) {
    std::fprintf(stderr, "qiv_physics_error: %s\n", error.c_str());
    return 1;
  }
  bool ok = true;
  if (o.sequence != "footage") {
    std::vector<fxhost::Image> swing;
    for (long f = 0; f < o.frames; ++f)
      swing.push_back(fxhost::RenderTestPerformer(kSwingStart + static_cast<double>(f) / kFps,
                                                  static_cast<int>(o.width),
                                                  static_cast<int>(o.height)));
    ok = RunSequence("swing", swing, o, kSwingStart) && ok;
  }
  if (o.sequence != "swing") {
    std::vector<fxhost::Image> clip;
    if (!fxhost::ReadPngSequence(o.footage, &clip, &error, static_cast<size_t>(o.frames))) {
      std::fprintf(stderr, "qiv_physics_error: %s\n", error.c_str());
      return 1;
    }
    for (fxhost::Image& frame : clip) fxhost::PremultiplyAlpha(frame);
    ok = RunSequence("footage", clip, o, 0.0) && ok;
  }
  return ok ? 0 : 1;
}
