// GL errors raised in the current context, with the driver's own message for
// each where the context offers KHR_debug (Mesa does, also without a debug
// context). Only API errors are collected: a shader that fails to compile is
// not a GL error, and the plugin reports it in its own log.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace fxhost {

// Installs the debug-message collector in the current context; cheap, so it
// may run before every checked call. Needs a current context.
void WatchGLErrors();

// The errors since the last call, oldest first: one line per driver message
// ("GL_INVALID_ENUM: <message>") and one per glGetError code that came with
// no message. Drains glGetError. Empty when there were none.
std::vector<std::string> TakeGLErrors();

// "GL_INVALID_ENUM" and so on; a hex number for an unknown code.
std::string GLErrorName(unsigned error);

// "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT" and so on, for glCheckFramebufferStatus.
std::string FramebufferStatusName(unsigned status);

// A byte count for a message: "1024 MiB", "0.5 MiB".
std::string MebibytesText(size_t bytes);

// Whether a GL failure's line says the GL ran out of memory.
bool SaysOutOfMemory(const std::string& line);

}  // namespace fxhost
