// GL errors raised in the current context, with the driver's own message for
// each where the context offers KHR_debug (Mesa does, also without a debug
// context). Only API errors are collected: a shader that fails to compile is
// not a GL error, and the plugin reports it in its own log.
#pragma once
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

}  // namespace fxhost
