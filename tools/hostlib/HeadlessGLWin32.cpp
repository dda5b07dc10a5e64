// The Windows side: a WGL context on a window that is never shown.
#include <windows.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include "tools/hostlib/GLEntryPoints.h"
#include "tools/hostlib/HeadlessGL.h"

namespace fxhost {

namespace {

constexpr wchar_t kWindowClass[] = L"fxhostHeadlessGL";

// The class is registered for the whole process, so each further context finds it already there.
// That answer counts as success, which lets several contexts be created one after another.
bool RegisterWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A DC of its own keeps the pixel format with the window for its lifetime.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HeadlessGL::~HeadlessGL() { Destroy(); }

// The window and its DC are stored in the members as soon as each exists, because fail calls
// Destroy, which releases only what the members hold. A failed Create thus leaves the object
// empty.
bool HeadlessGL::Create(std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = what;
    Destroy();
    return false;
  };
  if (!RegisterWindowClass()) return fail("cannot register the window class");
  HWND hwnd = CreateWindowExW(0, kWindowClass, L"fxhost", WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS,
                              0, 0, 64, 64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return fail("cannot create the hidden window");
  window = hwnd;
  HDC dc = GetDC(hwnd);
  if (!dc) return fail("the hidden window has no device context");
  display = dc;

  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc, &pfd);
  if (format == 0 || !SetPixelFormat(dc, format, &pfd)) return fail("no OpenGL pixel format");

  // wglCreateContextAttribsARB, the only way to a core profile, is an
  // extension entry point: it can only be looked up with a context current,
  // so a legacy context is made first and dropped afterwards.
  HGLRC legacy = wglCreateContext(dc);
  // The legacy context is not yet known to the members, so Destroy would not delete it; this path
  // has to do it before failing.
  if (!legacy || !wglMakeCurrent(dc, legacy)) {
    if (legacy) wglDeleteContext(legacy);
    return fail("wglCreateContext failed");
  }
  const auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
      reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
  // The list is name and value pairs ended by a single 0.
  const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                            4,
                            WGL_CONTEXT_MINOR_VERSION_ARB,
                            1,
                            WGL_CONTEXT_PROFILE_MASK_ARB,
                            WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                            0};
  HGLRC core = createContextAttribs ? createContextAttribs(dc, nullptr, attributes) : nullptr;
  // The legacy context is dropped before either result is tested, so that both failure paths and
  // the successful one are rid of it.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  if (!createContextAttribs) return fail("wglCreateContextAttribsARB is missing");
  if (!core) return fail("wglCreateContextAttribsARB for GL 4.1 core failed");
  context = core;
  if (!MakeCurrent()) return fail("wglMakeCurrent failed");

  // The loader is handed error itself, so this path destroys directly: going through fail would
  // overwrite its text.
  if (!LoadGLEntryPoints(error)) {
    Destroy();
    return false;
  }
  return true;
}

// Answers false before Create and after Destroy, when both handles are null.
bool HeadlessGL::MakeCurrent() {
  return display && context &&
         wglMakeCurrent(static_cast<HDC>(display), static_cast<HGLRC>(context)) == TRUE;
}

// The context goes first, then the DC, then the window that the DC belongs to. Clearing the
// members makes a second call do nothing, so the destructor may follow an explicit Destroy.
void HeadlessGL::Destroy() {
  if (context) {
    // Only this object's context is unbound; when another one is current on the thread, it stays
    // so.
    if (wglGetCurrentContext() == static_cast<HGLRC>(context)) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(static_cast<HGLRC>(context));
  }
  if (display) ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(display));
  if (window) DestroyWindow(static_cast<HWND>(window));
  context = nullptr;
  display = nullptr;
  window = nullptr;
}

}  // namespace fxhost
