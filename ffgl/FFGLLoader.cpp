#include "ffgl/FFGLLoader.h"

#include <mutex>

namespace ffgl {

bool EnsureGLLoader() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    glewExperimental = GL_TRUE;
    const GLenum rc = glewInit();
    // Under a headless EGL context GLEW reports "no GLX display" (4) after it
    // has already loaded the core entry points, which is all we need.
    ok = (rc == GLEW_OK || rc == 4) && GLEW_VERSION_4_1;
    // glewInit may leave GL_INVALID_ENUM behind on core profiles.
    while (ok && glGetError() != GL_NO_ERROR) {
    }
  });
  return ok;
}

}  // namespace ffgl
