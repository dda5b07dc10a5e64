#include "tools/hostlib/GLEntryPoints.h"

#include <GL/glew.h>

namespace fxhost {

bool LoadGLEntryPoints(std::string* error) {
  // Core profiles have no glGetString(GL_EXTENSIONS); without the
  // experimental flag GLEW would leave every extension entry point null.
  glewExperimental = GL_TRUE;
  const GLenum rc = glewInit();
  // On EGL, GLEW's GLX part answers "no GLX display" (4) after the core
  // entry points are loaded.
  if ((rc != GLEW_OK && rc != 4) || !GLEW_VERSION_4_1) {
    if (error) *error = "GLEW could not load GL 4.1";
    return false;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  return true;
}

}  // namespace fxhost
