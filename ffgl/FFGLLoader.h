// GL entry points come from GLEW; this is the one place that includes it.
#pragma once
#include <GL/glew.h>

namespace ffgl {
// Initialises GLEW once per process with the context current on this thread.
// Returns the same answer on every later call.
bool EnsureGLLoader();
}  // namespace ffgl
