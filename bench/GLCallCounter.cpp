/*
 * Counts GL calls by standing between the caller and the driver in two ways: functions defined
 * here under the GL 1.x names, and trampolines put into GLEW's pointer variables. Two macro lists
 * generate the ids, the names and both kinds of hook, so an entry point is added in one place. A
 * call is first counted, if its thread is counting, and then forwarded; draws, clears, shader
 * texts and attachments are also shown to the one global observer. InstallGLCallCounter has to run
 * before the first GL 1.x call, and each glewInit puts the trampolines back.
 */
#include "bench/GLCallCounter.h"

#include <GL/glew.h>
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace bench {

namespace {

// Every entry point the plugins import. GLEW_HOOK names a __glew pointer;
// GL1_HOOK a symbol libOpenGL exports, with its parameter list.
#define FX_GLEW_HOOKS(X)                                                               \
  X(ActiveTexture) X(AttachShader) X(BeginConditionalRender) X(BeginQuery)             \
  X(BindAttribLocation) X(BindBuffer) X(BindFramebuffer) X(BindRenderbuffer)           \
  X(BindSampler) X(BindSamplers)                                                       \
  X(BindVertexArray) X(BufferData) X(CheckFramebufferStatus) X(ClearBufferfv)          \
  X(CompileShader) X(CreateProgram) X(CreateShader) X(DeleteBuffers)                   \
  X(DeleteFramebuffers) X(DeleteProgram) X(DeleteQueries) X(DeleteRenderbuffers)       \
  X(DeleteShader) X(DeleteVertexArrays) X(DetachShader) X(DrawArraysInstanced)         \
  X(DrawBuffers) X(EnableVertexAttribArray) X(EndConditionalRender) X(EndQuery)        \
  X(FramebufferRenderbuffer) X(FramebufferTexture2D) X(GenBuffers) X(GenFramebuffers)  \
  X(GenQueries) X(GenRenderbuffers) X(GenVertexArrays) X(GetActiveUniform)             \
  X(GetProgramInfoLog) X(GetProgramiv) X(GetQueryObjectiv) X(GetInteger64v)            \
  X(GetQueryObjectui64v) X(GetShaderInfoLog) X(GetShaderiv) X(GetUniformLocation)      \
  X(LinkProgram) X(QueryCounter) X(RenderbufferStorage) X(ShaderSource) X(Uniform1f)   \
  X(Uniform1i) X(Uniform2f) X(Uniform2i) X(Uniform4f) X(UseProgram)                    \
  X(VertexAttribPointer) X(ColorMaski) X(DeleteSamplers) X(Disablei) X(Enablei)          \
  X(GenSamplers) X(GetBooleani_v) X(GetTextureLevelParameteriv) X(GetTextureParameteriv)  \
  X(IsEnabledi) X(SamplerParameteri)

// A row holds the return type, the name, the parameter list and the same parameters as call
// arguments. The names a, b, c... must agree between the last two, because the generated function
// pastes both.
#define FX_GL1_HOOKS(X)                                                                    \
  X(void, BindTexture, (GLenum a, GLuint b), (a, b))                                       \
  X(void, Clear, (GLbitfield a), (a))                                                      \
  X(void, ColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d))   \
  X(void, ClearColor, (GLclampf a, GLclampf b, GLclampf c, GLclampf d), (a, b, c, d))      \
  X(void, DeleteTextures, (GLsizei a, const GLuint* b), (a, b))                            \
  X(void, Disable, (GLenum a), (a))                                                        \
  X(void, DrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c))                           \
  X(void, Enable, (GLenum a), (a))                                                         \
  X(void, GenTextures, (GLsizei a, GLuint* b), (a, b))                                     \
  X(GLenum, GetError, (void), ())                                                          \
  X(void, GetBooleanv, (GLenum a, GLboolean* b), (a, b))                                   \
  X(void, GetDoublev, (GLenum a, GLdouble* b), (a, b))                                     \
  X(void, GetFloatv, (GLenum a, GLfloat* b), (a, b))                                       \
  X(void, GetIntegerv, (GLenum a, GLint* b), (a, b))                                       \
  X(GLboolean, IsEnabled, (GLenum a), (a))                                                 \
  X(GLboolean, IsTexture, (GLuint a), (a))                                                 \
  X(void, PolygonMode, (GLenum a, GLenum b), (a, b))                                       \
  X(void, TexImage2D,                                                                      \
    (GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g, GLenum h,        \
     const void* i),                                                                       \
    (a, b, c, d, e, f, g, h, i))                                                           \
  X(void, TexParameteri, (GLenum a, GLenum b, GLint c), (a, b, c))                         \
  X(void, Viewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))

// Ids index counts and kNames. They follow the order of the two lists, GLEW first, and the final
// enumerator is the size of both tables.
enum EntryPoint : int {
#define FX_ENUM_GLEW(name) k##name,
#define FX_ENUM_GL1(ret, name, params, args) k##name,
  FX_GLEW_HOOKS(FX_ENUM_GLEW) FX_GL1_HOOKS(FX_ENUM_GL1) kEntryPointCount
};

// Must expand the lists in the same order as EntryPoint, or counts would be reported under other
// names.
const char* const kNames[kEntryPointCount] = {
#define FX_NAME_GLEW(name) "gl" #name,
#define FX_NAME_GL1(ret, name, params, args) "gl" #name,
    FX_GLEW_HOOKS(FX_NAME_GLEW) FX_GL1_HOOKS(FX_NAME_GL1)};

// A fixed table: the trampolines run inside the plugin's calls, where an
// allocation would be charged to the plugin.
std::array<uint64_t, kEntryPointCount> counts{};
// Per thread, while counts is shared and has no lock: the tally is exact as long as one thread at
// a time is counting.
thread_local bool counting = false;

inline void Count(int id) {
  if (counting) ++counts[static_cast<size_t>(id)];
}

DrawObserver* drawObserver = nullptr;

// Forwards one call; a draw is shown to the observer around it, whose own GL
// calls go straight through to the next definition.
template <int Id, typename Call>
decltype(auto) Forward(const DrawCall& draw, Call&& call) {
  // Decided at compile time, so the other entry points carry no observer test here.
  if constexpr (Id == kDrawArrays || Id == kDrawArraysInstanced) {
    DrawObserver* observer = drawObserver;
    if (!observer) return call();
    // Keeps the observer's own GL calls from being observed in turn. Only observation stops: with
    // counting on, those calls are still counted. Restoring the pointer afterwards also overrides
    // any ObserveDraws made from inside a callback.
    drawObserver = nullptr;
    observer->BeforeDraw();
    call();
    observer->AfterDraw(draw);
    drawObserver = observer;
  } else if constexpr (Id == kClear || Id == kClearBufferfv) {
    DrawObserver* observer = drawObserver;
    if (!observer) return call();
    drawObserver = nullptr;
    call();
    observer->AfterClear();
    drawObserver = observer;
  } else {
    return call();
  }
}

// The draw's arguments, for the draw entry points.
template <int Id, typename... A>
DrawCall CallOf(A... args) {
  // Other entry points get the defaults, and glDrawArrays keeps its instances of 1.
  DrawCall d;
  if constexpr (Id == kDrawArrays || Id == kDrawArraysInstanced) {
    // Arguments are taken by position: mode, first, count, then the instance count. The
    // compile-time test keeps std::get away from shorter argument lists.
    const auto t = std::tuple<A...>(args...);
    d.mode = static_cast<unsigned>(std::get<0>(t));
    d.first = static_cast<int>(std::get<1>(t));
    d.count = static_cast<int>(std::get<2>(t));
    if constexpr (Id == kDrawArraysInstanced) d.instances = static_cast<int>(std::get<3>(t));
  }
  return d;
}

// Left undefined, so that only the specialisation below, which takes the function pointer type
// apart, can be used.
template <typename Fn, Fn* Slot, int Id>
struct GlewHook;

template <typename R, typename... A, R(GLAPIENTRY** Slot)(A...), int Id>
struct GlewHook<R(GLAPIENTRY*)(A...), Slot, Id> {
  // The driver's function. Each entry point is its own instantiation, so each has its own copy.
  static inline R(GLAPIENTRY* real)(A...) = nullptr;
  static R GLAPIENTRY Call(A... args) {
    Count(Id);
    if constexpr (Id == kShaderSource) {
      if (drawObserver) {
        // A parameter pack has no names, hence the tuple; the four bindings compile only for this
        // entry point.
        const auto [shader, count, strings, lengths] = std::tuple<A...>(args...);
        if (const std::string* text = drawObserver->ShaderSource(shader, count, strings, lengths)) {
          const char* replaced = text->c_str();
          // The replacement goes in as a single terminated string. The observer keeps the text
          // alive until its next ShaderSource call, which covers this one.
          return real(shader, 1, &replaced, nullptr);
        }
      }
    }
    if constexpr (Id == kAttachShader) {
      if (drawObserver) {
        const auto [program, shader] = std::tuple<A...>(args...);
        drawObserver->AttachShader(program, shader);
      }
    }
    return Forward<Id>(CallOf<Id>(args...), [&] { return real(args...); });
  }
  static void Install() {
    // A slot that already holds the trampoline must be left alone, as saving it as real would make
    // Call call itself forever. A null slot stays null, so a caller that tests the pointer still
    // sees the function as absent.
    if (*Slot == &Call || *Slot == nullptr) return;
    real = *Slot;
    *Slot = &Call;
  }
};

#define FX_GLEW_HOOK(name) GlewHook<decltype(__glew##name), &__glew##name, k##name>
#define FX_GL1_REAL(ret, name, params, args) ret(GLAPIENTRY* real##name) params = nullptr;
// These start out null and are filled by InstallGLCallCounter; a GL 1.x call made before that
// would jump to null.
FX_GL1_HOOKS(FX_GL1_REAL)

GLenum(GLEWAPIENTRY* realGlewInit)() = nullptr;

void HookGlewPointers() {
#define FX_INSTALL_GLEW(name) FX_GLEW_HOOK(name)::Install();
  FX_GLEW_HOOKS(FX_INSTALL_GLEW)
}

template <typename Fn>
void ResolveNext(Fn& out, const char* name) {
  // RTLD_NEXT searches after this binary. An ordinary lookup could find the function defined below
  // and forward it to itself.
  out = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
  if (!out) {
    std::fprintf(stderr, "GL call counter: no next definition of %s\n", name);
    std::abort();
  }
}

}  // namespace

void InstallGLCallCounter() {
  // A set pointer marks the work as done, which lets glewInit call this every time it runs.
  if (realGlewInit) return;
  ResolveNext(realGlewInit, "glewInit");
#define FX_RESOLVE_GL1(ret, name, params, args) ResolveNext(real##name, "gl" #name);
  FX_GL1_HOOKS(FX_RESOLVE_GL1)
}

// The observer is not owned: it has to be withdrawn with null before it is destroyed.
void ObserveDraws(DrawObserver* observer) { drawObserver = observer; }

void BeginGLCounting() { counting = true; }
void EndGLCounting() { counting = false; }

void ResetGLCounts() { counts.fill(0); }

GLCounts GLCountsSinceReset() {
  GLCounts result;
  for (int i = 0; i < kEntryPointCount; ++i) {
    const uint64_t n = counts[static_cast<size_t>(i)];
    // Entry points that were not called are left out; the rest keep the order of the lists.
    if (!n) continue;
    result.byEntryPoint.emplace_back(kNames[i], n);
    result.total += n;
  }
  return result;
}

std::vector<std::string> CountedEntryPoints() {
  return std::vector<std::string>(kNames, kNames + kEntryPointCount);
}

bool MakesObject(const std::string& entryPoint) {
  // rfind from position 0 can match only at the start, which makes it a prefix test.
  return entryPoint.rfind("glGen", 0) == 0 || entryPoint.rfind("glCreate", 0) == 0;
}

// Matches whole names. glGetError, glGetUniformLocation and the reads of shader, program and query
// results are not in the list and give false.
bool QueriesState(const std::string& entryPoint) {
  for (const char* query :
       {"glGetIntegerv", "glGetFloatv", "glGetBooleanv", "glGetDoublev", "glGetInteger64v",
        "glIsEnabled", "glIsEnabledi", "glGetIntegeri_v", "glGetBooleani_v", "glGetQueryiv",
        "glIsTexture", "glGetTexParameteriv", "glGetTexLevelParameteriv",
        "glGetTextureParameteriv", "glGetTextureLevelParameteriv"})
    if (entryPoint == query) return true;
  return false;
}

// 0 both for an entry point without calls and for a name that is not in the table.
uint64_t GLCounts::Of(const char* entryPoint) const {
  for (const auto& [name, n] : byEntryPoint)
    if (name == entryPoint) return n;
  return 0;
}

}  // namespace bench

// Interposed for the host and the plugin alike: glewInit refills GLEW's
// pointers from the driver, so the trampolines go back in after each run.
extern "C" GLenum GLEWAPIENTRY glewInit() {
  bench::InstallGLCallCounter();
  const GLenum rc = bench::realGlewInit();
  // Runs whatever rc says; slots that GLEW left null are skipped by Install.
  bench::HookGlewPointers();
  return rc;
}

// Defines the exported function itself. args brings its own parentheses, so it serves as the
// argument list of CallOf and again of the real function.
#define FX_GL1_DEFINE(ret, name, params, args)                                   \
  extern "C" ret GLAPIENTRY gl##name params {                                    \
    bench::Count(bench::k##name);                                                \
    return bench::Forward<bench::k##name>(bench::CallOf<bench::k##name> args,               \
                                          [&] { return bench::real##name args; });          \
  }
FX_GL1_HOOKS(FX_GL1_DEFINE)
