#include "tools/hostlib/GLDebug.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace fxhost {

namespace {

// Messages arrive on the thread that made the call (synchronous output), so
// one list per thread is enough even with several contexts.
thread_local std::vector<std::string> t_messages;

void GLAPIENTRY CollectMessage(GLenum source, GLenum type, GLuint id, GLenum severity,
                               GLsizei length, const GLchar* message, const void*) {
  if (source != GL_DEBUG_SOURCE_API || type != GL_DEBUG_TYPE_ERROR) return;
  t_messages.emplace_back(message ? std::string(message, length > 0 ? length : 0) : "");
}

}  // namespace

void WatchGLErrors() {
  // GLEW leaves the pointer null when neither GL 4.3 nor KHR_debug is there;
  // glGetError alone then reports the codes without messages.
  if (!glDebugMessageCallback || !glDebugMessageControl) return;
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(CollectMessage, nullptr);
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
  glDebugMessageControl(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr,
                        GL_TRUE);
}

std::vector<std::string> TakeGLErrors() {
  std::vector<GLenum> codes;
  // A lost context answers GL_CONTEXT_LOST forever; bound the loop.
  for (int i = 0; i < 64; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    codes.push_back(error);
  }
  std::vector<std::string> lines;
  lines.swap(t_messages);
  // Driver messages start with the error's name (Mesa: "GL_INVALID_ENUM in
  // glEnable(...)"); a code already explained by a message adds nothing.
  for (GLenum code : codes) {
    const std::string name = GLErrorName(code);
    const bool explained = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.compare(0, name.size(), name) == 0;
    });
    if (!explained) lines.push_back(name);
  }
  return lines;
}

std::string GLErrorName(unsigned error) {
  switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%04X", error);
      return text;
    }
  }
}

std::string FramebufferStatusName(unsigned status) {
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE: return "GL_FRAMEBUFFER_COMPLETE";
    case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    // The check itself failed; its GL error says why.
    case 0: return "no status";
    default: return GLErrorName(status);
  }
}

std::string MebibytesText(size_t bytes) {
  char text[32];
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::snprintf(text, sizeof text, mib >= 10.0 ? "%.0f MiB" : "%.1f MiB", mib);
  return text;
}

bool SaysOutOfMemory(const std::string& line) {
  return line.find("GL_OUT_OF_MEMORY") != std::string::npos ||
         line.find("out of memory") != std::string::npos;
}

}  // namespace fxhost
