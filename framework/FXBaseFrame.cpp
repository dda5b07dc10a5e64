// Program build at GL initialisation, one host frame as its list of steps
// (FrameSteps.h), and clean-up.
#include <algorithm>
#include <climits>

#include "diagnostics/PassTimings.h"
#include "framework/FXBase.h"
#include "framework/RenderScale.h"
#include "framework/TargetSizes.h"

namespace fx {

namespace {

// Whether the host's input is a 2D texture with an image to read: a name the
// host deleted, or a texture of another kind (a rectangle texture), would
// make every bind of it a GL error and every read of it black. Drivers
// without direct state access (before GL 4.5) cannot be asked a texture's
// kind without binding it; there only the name is checked.
bool IsReadable2DTexture(GLuint name) {
  if (!glIsTexture(name)) return false;
  if (!(GLEW_VERSION_4_5 || GLEW_ARB_direct_state_access)) return true;
  GLint target = 0, base = 0, width = 0, height = 0;
  glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
  if (target != GL_TEXTURE_2D) return false;
  glGetTextureParameteriv(name, GL_TEXTURE_BASE_LEVEL, &base);
  glGetTextureLevelParameteriv(name, base, GL_TEXTURE_WIDTH, &width);
  glGetTextureLevelParameteriv(name, base, GL_TEXTURE_HEIGHT, &height);
  return width > 0 && height > 0;
}

// Sizes GL's signed sizes cannot hold.
bool BeyondGL(FFUInt32 size) { return size > static_cast<FFUInt32>(INT_MAX); }

}  // namespace

FFUInt32 FXBase::Init() { return steps.Init() ? FF_SUCCESS : FF_FAIL; }

void FXBase::Clean() {
  steps.Release();
  registry.builder.Forget();
  fields.Release();
  perf.Release();
}

void FXBase::BeginFrame(const FFGLTextureStruct& input, FrameContext& frame) {
  if (const ffglex::BindingShadow* bound = ffglex::CurrentFrameBindings())
    std::copy(bound->viewport, bound->viewport + 4, frame.viewport);
  else
    glGetIntegerv(GL_VIEWPORT, frame.viewport);
  perf.PerfBeginFrame();
  frame.params = ReadFrameParams(*this, setup.ownParams);
  frame.quad = &GetQuad();
  const Size host = frame.HostViewport();
  frame.renderScale = RenderScale(frame.params.renderScale, host.width, host.height);
  frame.working = WorkingResolution(host.width, host.height, frame.renderScale);
  frame.largeOutput = setup.switches.genericInertia && IsLargeOutput(frame.working);

  frame.hostInput = input.Handle;
  frame.hostInputHardware = Size{static_cast<int>(input.HardwareWidth),
                                 static_cast<int>(input.HardwareHeight)};
  frame.frameInput = input.Handle;
  // A host that reports a visible size above the allocated one would make
  // passes read past the image; the visible part is at most the whole texture.
  frame.maxUV[0] = static_cast<float>(std::min(input.Width, input.HardwareWidth)) /
                   static_cast<float>(input.HardwareWidth);
  frame.maxUV[1] = static_cast<float>(std::min(input.Height, input.HardwareHeight)) /
                   static_cast<float>(input.HardwareHeight);
  frame.fieldTexel[0] = 1.0f / static_cast<float>(frame.field.width);
  frame.fieldTexel[1] = 1.0f / static_cast<float>(frame.field.height);

  frame.maskMode = frame.params.MaskMode();
  frame.hostTime = GetHostTime();
  // The stabilisers run before this frame's interval is measured.
  frame.retention = Retention(frame.params.edgeSmooth, clocks.interval.interval);
  frame.reveal = setup.switches.motionReveal && frame.params.motionMode == MotionMode::Motion &&
                 frame.params.motion > 0.001f;
}

FFUInt32 FXBase::Render(ProcessOpenGLStruct* pGL) {
  if (!pGL || pGL->numInputTextures < 1 || !pGL->inputTextures || !pGL->inputTextures[0])
    return FF_FAIL;
  const FFGLTextureStruct& input = *pGL->inputTextures[0];
  // An input with no pixels or no texture cannot be read; nothing is drawn.
  if (input.Handle == 0 || input.HardwareWidth == 0 || input.HardwareHeight == 0 ||
      input.Width == 0 || input.Height == 0)
    return FF_FAIL;
  if (BeyondGL(input.Width) || BeyondGL(input.Height) || BeyondGL(input.HardwareWidth) ||
      BeyondGL(input.HardwareHeight) || !IsReadable2DTexture(input.Handle))
    return FF_FAIL;

  FrameContext frame;
  const FFGLViewportStruct& kit = GetViewport();
  frame.field = FieldSize(static_cast<int>(kit.width), static_cast<int>(kit.height));
  bool remade = false;
  if (!fields.Ensure(frame.field, setup.switches.motionAnalysis, setup.switches.genericInertia,
                     &remade))
    return FF_FAIL;
  if (remade) {
    clocks.interval.Restart();
    for (Pass* pass : steps.Passes()) pass->FieldsRemade();
  }

  BeginFrame(input, frame);
  FrameRun run{frame, fields, clocks, steps.Textures(fields)};
  steps.Run(run);

  PassTimesEndFrame();
  perf.PerfEndFrame(frame.viewport[2], frame.viewport[3], frame.renderScale);
  return FF_SUCCESS;
}

}  // namespace fx
