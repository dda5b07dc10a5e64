// Loading the GL entry points for the context that is current, whoever made
// it: the headless context of HeadlessGL (EGL, WGL) or a window's context
// (GLX through GLFW in `fxhost play`). Everything else in this library only
// needs a current GL 4.1 core context and these entry points.
#pragma once
#include <string>

namespace fxhost {

// Loads the entry points through GLEW and checks for GL 4.1; drains any GL
// error the loading raised. On failure, one line in *error.
bool LoadGLEntryPoints(std::string* error = nullptr);

}  // namespace fxhost
