/*
 * Makes an OpenGL 4.1 core context without a window or surface through EGL, and takes it down
 * again. Create stores the display and the context as soon as it has them, so that Destroy can
 * clean up after a failure at any later step. All instances share one display, and the count of
 * live contexts decides when it is terminated.
 */
#include "tools/hostlib/HeadlessGL.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "tools/hostlib/GLEntryPoints.h"

namespace fxhost {

namespace {
// Contexts made on the one surfaceless display. Terminating the display
// destroys every context on it, so only the last one to go terminates it.
int liveContexts = 0;
}  // namespace

HeadlessGL::~HeadlessGL() { Destroy(); }

bool HeadlessGL::Create(std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = what;
    Destroy();
    return false;
  };
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return fail("eglGetPlatformDisplayEXT is missing");
  EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY) return fail("no surfaceless EGL display");
  display = dpy;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(dpy, &major, &minor)) return fail("eglInitialize failed");
  // Must come before eglCreateContext, since EGL otherwise makes OpenGL ES contexts.
  if (!eglBindAPI(EGL_OPENGL_API)) return fail("eglBindAPI(EGL_OPENGL_API) failed");
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               1,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (ctx == EGL_NO_CONTEXT) return fail("eglCreateContext for GL 4.1 core failed");
  context = ctx;
  // Counted only once the context is stored, to match the decrement in Destroy.
  ++liveContexts;
  if (!MakeCurrent()) return fail("eglMakeCurrent failed");
  // Needs the context current. It writes its own error text, so `fail` is not used here.
  if (!LoadGLEntryPoints(error)) {
    Destroy();
    return false;
  }
  return true;
}

bool HeadlessGL::MakeCurrent() {
  return display && context &&
         eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

void HeadlessGL::Destroy() {
  if (display) {
    // A context that is still current would only be marked for deletion, so it is released first.
    if (eglGetCurrentContext() == context)
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context) {
      eglDestroyContext(display, context);
      --liveContexts;
    }
    if (liveContexts == 0) eglTerminate(display);
  }
  // Cleared handles turn a second Destroy, such as the destructor's, into a no-op.
  context = nullptr;
  display = nullptr;
}

}  // namespace fxhost
