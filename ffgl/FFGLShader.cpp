/*
 * Builds GL programs from two shader texts and shares them through a process-wide cache. Compile
 * looks for an entry with the same context and texts, and only on a miss runs BuildProgram and
 * adds one. FreeGLResources gives the reference back and deletes the program with the last one, so
 * its context must be current then. The mutex guards the list and its counts, not the compiling.
 */
#include "ffgl/FFGLShader.h"

#include <cstdio>
#include <list>
#include <mutex>
#include <utility>

#include "platform/Platform.h"

namespace ffglex {

namespace {

// Context and both texts form the key. A stored entry has at least one reference; it is erased
// when refs reaches 0.
struct CachedProgram {
  void* context;
  std::string vertexText;
  std::string fragmentText;
  GLuint program;
  int refs;
};

std::mutex g_cacheMutex;
// Callers hold g_cacheMutex for as long as they use the list or an entry in it.
std::list<CachedProgram>& Cache() {
  static std::list<CachedProgram> cache;
  return cache;
}

std::string InfoLog(GLuint object, bool isProgram) {
  GLint length = 0;
  if (isProgram)
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // GL's length includes the terminating null, which is stripped below: a reported 6 for "error"
  // leaves 5 characters. A length of 0 gives an empty log.
  std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    if (isProgram)
      glGetProgramInfoLog(object, length, nullptr, &log[0]);
    else
      glGetShaderInfoLog(object, length, nullptr, &log[0]);
    while (!log.empty() && log.back() == '\0') log.pop_back();
  }
  return log;
}

// Returns a shader the caller must delete, or 0 with nothing left to free.
GLuint CompileStage(GLenum stage, const std::string& text, const char* prefix) {
  GLuint shader = glCreateShader(stage);
  if (!shader) return 0;
  const char* src = text.c_str();
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    KitLog(std::string(prefix) + InfoLog(shader, false));
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint BuildProgram(const std::string& vertexText, const std::string& fragmentText) {
  GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexText, "Vertex Shader error: ");
  if (!vs) return 0;
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentText, "Fragment Shader error: ");
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Attribute locations take effect at link time, so they are bound before glLinkProgram. They
  // match the slots FFGLScreenQuad fills.
  glBindAttribLocation(program, 0, "vPosition");
  glBindAttribLocation(program, 1, "vUV");
  glLinkProgram(program);
  // A linked program no longer needs its shader objects, so they go whether or not the link
  // succeeded.
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    // Link errors surface in the fragment stage's log line, as the hosts'
    // users know it.
    KitLog("Fragment Shader error: " + InfoLog(program, true));
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace

void KitLog(const std::string& line) {
  std::string text = line;
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  platform::DebugOutput(text.c_str());
  std::fputs(text.c_str(), stdout);
  // Redirected output may be buffered, so the flush makes the line appear at once.
  std::fflush(stdout);
}

FFGLShader::~FFGLShader() = default;

// The reference moves with the program name, so the count stays the same and the emptied source
// cannot release it twice.
FFGLShader::FFGLShader(FFGLShader&& other) noexcept
    : program(std::exchange(other.program, 0u)), context(std::exchange(other.context, nullptr)) {}

FFGLShader& FFGLShader::operator=(FFGLShader&& other) noexcept {
  if (this != &other) {
    FreeGLResources();
    program = std::exchange(other.program, 0u);
    context = std::exchange(other.context, nullptr);
  }
  return *this;
}

bool FFGLShader::Compile(const std::string& vertexText, const std::string& fragmentText) {
  // The old reference goes first, so a failed compile leaves the shader empty. Recompiling the
  // same texts as sole holder deletes the program and builds it again.
  FreeGLResources();
  void* current = platform::CurrentGLContext();
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    for (CachedProgram& entry : Cache()) {
      if (entry.context == current && entry.vertexText == vertexText &&
          entry.fragmentText == fragmentText) {
        ++entry.refs;
        program = entry.program;
        context = current;
        return true;
      }
    }
  }
  // Compiling happens outside the lock; the host drives one context per thread.
  GLuint built = BuildProgram(vertexText, fragmentText);
  if (!built) return false;
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  Cache().push_back(CachedProgram{current, vertexText, fragmentText, built, 1});
  program = built;
  context = current;
  return true;
}

void FFGLShader::FreeGLResources() {
  if (!program) return;
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  auto& cache = Cache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    // Both fields must match, because two contexts can each have a program with the same name.
    if (it->program != program || it->context != context) continue;
    if (--it->refs <= 0) {
      glDeleteProgram(it->program);
      cache.erase(it);
    }
    break;
  }
  program = 0;
  context = nullptr;
}

int ProgramCacheRefCount(GLuint program) {
  // Program names are per context: another context may use the same name.
  void* current = platform::CurrentGLContext();
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  for (const CachedProgram& entry : Cache())
    if (entry.program == program && entry.context == current) return entry.refs;
  return 0;
}

}  // namespace ffglex
