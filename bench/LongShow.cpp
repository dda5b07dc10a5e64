// A long show, looked at from inside: the built-in performer, with its soft
// edges, crosses the whole stage and leaves it empty, while one Glorp
// instance (linked in, not loaded) draws every frame on the host's clock.
// Every window of frames prints the mean ms per frame (glFinish after each),
// the share of tiles the main pass drew, the share of field tiles the
// physics step ran on, and the share of the output's pixels that are not
// transparent black. After the performer has left, the output must be empty
// and the cost must come back to that of a stage that was always empty.
//
//   qiv_longshow [--frames N] [--cross SECONDS] [--edge-smooth X] [--window N]
//                [--size WxH] [--fps N]
//
// The performer walks from outside the left edge to outside the right edge
// in --cross seconds (default 6), then the stage stays empty. Exits 1 when
// the last window's output is not empty.
#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/Image.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

struct Options {
  long frames = 3000;
  double cross = 6.0;
  double edgeSmooth = 0.8;
  long window = 100;
  unsigned width = 1280, height = 720;
  double fps = 60.0;
};

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const char* v = argv[i + 1];
    if (arg == "--frames") o->frames = std::atol(v);
    else if (arg == "--cross") o->cross = std::atof(v);
    else if (arg == "--edge-smooth") o->edgeSmooth = std::atof(v);
    else if (arg == "--window") o->window = std::atol(v);
    else if (arg == "--fps") o->fps = std::atof(v);
    else if (arg == "--size") {
      if (std::sscanf(v, "%ux%u", &o->width, &o->height) != 2) return false;
    } else {
      return false;
    }
  }
  return (argc % 2) == 1 && o->frames > 0 && o->window > 0 && o->cross > 0.0 && o->fps > 0.0;
}

double Share(const fx::RenderTarget& target) {
  if (!target.Exists()) return 0.0;
  std::vector<float> texels(static_cast<size_t>(target.Width()) * target.Height() * 4);
  glBindTexture(GL_TEXTURE_2D, target.Texture());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  size_t set = 0;
  for (size_t i = 0; i < texels.size(); i += 4) set += texels[i] > 0.5f ? 1 : 0;
  return static_cast<double>(set) / static_cast<double>(texels.size() / 4);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: qiv_longshow [--frames N] [--cross SECONDS] [--edge-smooth X] "
                 "[--window N] [--size WxH] [--fps N]\n");
    return 2;
  }
  setenv("FX_DEMO_CLOCK", "1", 0);
  fxhost::HeadlessGL gl;
  std::string error;
  if (!gl.Create(&error)) {
    std::fprintf(stderr, "qiv_longshow: %s\n", error.c_str());
    return 1;
  }
  const int w = static_cast<int>(o.width), h = static_cast<int>(o.height);
  fxhost::HostFramebuffer host;
  fxhost::InputTexture input;
  if (!host.Create(o.width, o.height, &error)) {
    std::fprintf(stderr, "qiv_longshow: %s\n", error.c_str());
    return 1;
  }
  Glorp effect;
  effect.FindParam("Edge_Smooth")->SetValue(static_cast<float>(o.edgeSmooth));
  const FFGLViewportStruct viewport{0, 0, o.width, o.height};
  if (effect.InitGL(&viewport) != FF_SUCCESS) {
    std::fprintf(stderr, "qiv_longshow: the effect did not start\n");
    return 1;
  }
  std::printf("%ux%u, %.0f fps, Edge_Smooth %.2f, crossing in %.1f s, %ld frames\n", o.width,
              o.height, o.fps, o.edgeSmooth, o.cross, o.frames);
  std::printf("%-13s %8s %9s %10s %10s %9s\n", "frames", "show s", "ms/frame", "main tiles",
              "phys tiles", "lit px");
  double windowMs = 0.0, tiles = 0.0, physics = 0.0;
  double lit = 0.0;
  for (long f = 0; f < o.frames; ++f) {
    const double t = static_cast<double>(f) / o.fps;
    fxhost::Image stage = fxhost::RenderCrossingPerformer(t, o.cross, w, h);
    fxhost::FlipRows(stage);
    input.Upload(stage.pixels.data(), o.width, o.height);
    glBindFramebuffer(GL_FRAMEBUFFER, host.Name());
    glViewport(0, 0, w, h);
    effect.SetTime(t);
    FFGLTextureStruct desc = input.Description();
    FFGLTextureStruct* inputs[1] = {&desc};
    ProcessOpenGLStruct frame{1, inputs, host.Name()};
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    if (effect.ProcessOpenGL(&frame) != FF_SUCCESS) {
      std::fprintf(stderr, "qiv_longshow: frame %ld failed\n", f);
      return 1;
    }
    glFinish();
    windowMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    tiles += Share(fx::Inspect(effect).Steps().tileMap.Map());
    physics += Share(fx::Inspect(effect).Steps().physics.TileRuns(fx::Inspect(effect).Fields().physics.current));
    const std::vector<uint8_t> out = host.ReadPixels();
    size_t on = 0;
    for (size_t i = 0; i < out.size(); i += 4)
      on += (out[i] | out[i + 1] | out[i + 2] | out[i + 3]) != 0 ? 1 : 0;
    lit = static_cast<double>(on) / static_cast<double>(out.size() / 4);
    if ((f + 1) % o.window == 0 || f + 1 == o.frames) {
      const long n = (f % o.window) + 1;
      std::printf("%5ld-%-7ld %8.1f %9.1f %9.1f%% %9.1f%% %8.3f%%\n", f + 1 - n, f, t,
                  windowMs / n, 100.0 * tiles / n, 100.0 * physics / n, 100.0 * lit);
      std::fflush(stdout);
      windowMs = tiles = physics = 0.0;
    }
  }
  effect.DeInitGL();
  input.Release();
  host.Release();
  const bool empty = lit == 0.0;
  if (!empty) std::printf("the output is not empty after the performer left\n");
  return empty ? 0 : 1;
}
