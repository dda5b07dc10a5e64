// Counts the GL calls a plugin makes, by entry point, without touching the
// plugin: the benchmark binary (linked with -rdynamic) defines the GL 1.x
// entry points the plugin imports from libOpenGL and forwards them to the next
// definition, and swaps GLEW's function-pointer variables for counting
// trampolines every time anyone runs glewInit (the plugin runs it on its first
// instance, which would otherwise put the driver's pointers back).
//
// Covered: every gl* symbol and every __glew* pointer that QivGlorp.so and the
// passthrough import (nm -D --undefined-only; tests/counts/ fails when one is
// missing); GL reached another way, e.g. through eglGetProcAddress, is not
// counted.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Resolves the forwarded entry points; call once before any GL call.
void InstallGLCallCounter();

// Counting happens only on the calling thread, between Begin and End.
void BeginGLCounting();
void EndGLCounting();

struct GLCounts {
  std::vector<std::pair<std::string, uint64_t>> byEntryPoint;  // non-zero only
  uint64_t total = 0;
  uint64_t Of(const char* entryPoint) const;
};
GLCounts GLCountsSinceReset();
void ResetGLCounts();

// What a glDrawArrays or glDrawArraysInstanced asked for.
struct DrawCall {
  unsigned mode = 0;
  int first = 0, count = 0, instances = 1;
};

// Told before and after every glDrawArrays and glDrawArraysInstanced made on
// any thread, counted or not, after every glClear and glClearBufferfv, and of
// every shader text and attachment, which GL forgets once a linked program's
// shaders are deleted (bench/DrawRecorder.h). Null: nobody.
class DrawObserver {
 public:
  virtual ~DrawObserver() = default;
  virtual void BeforeDraw() = 0;
  virtual void AfterDraw(const DrawCall& call) = 0;
  virtual void AfterClear() = 0;
  // A text to give GL instead of the shader's own (which the observer has
  // seen), or null for the shader's own. Kept until the next call.
  virtual const std::string* ShaderSource(unsigned shader, int count, const char* const* strings,
                                          const int* lengths) = 0;
  virtual void AttachShader(unsigned program, unsigned shader) = 0;
};
void ObserveDraws(DrawObserver* observer);

// Every entry point counted, by its GL name ("glBindTexture").
std::vector<std::string> CountedEntryPoints();
// glGen* and glCreate*: each call makes a GL object.
bool MakesObject(const std::string& entryPoint);
// glGet{Integer,Float,Boolean,Double,Integer64}v, glIsEnabled, their indexed
// forms, and the queries of a texture's or a query target's state: each asks
// the driver for state, which stalls a threaded driver.
bool QueriesState(const std::string& entryPoint);

}  // namespace bench
