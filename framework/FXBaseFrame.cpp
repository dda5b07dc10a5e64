// Program build at GL initialisation, one host frame as its list of passes,
// and clean-up.
#include <algorithm>
#include <climits>

#include "diagnostics/PassTimings.h"
#include "framework/FXBase.h"
#include "framework/RenderScale.h"
#include "framework/TargetSizes.h"

namespace fx {

namespace {

// Puts the host's viewport back after a step that set its own.
void RestoreViewport(const FrameContext& frame) {
  glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
}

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

FFUInt32 FXBase::Init() {
  mainPass.Init(GetShader());
  // The build order is fixed across the passes: the program log and the
  // program cache see the programs in it.
  const bool ok = maskField.InitSampling() && (!switches.motionAnalysis || motion.Init()) &&
                  statePass.Init(stateText) && prePass.Init(preText) && historyPass.Init() &&
                  physics.InitStep() && stabiliser.Init() && maskField.InitSmoothing() &&
                  (!switches.genericInertia || physics.InitLowpass()) &&
                  (!switches.bodyInertia || bodyInertia.Init());
  return ok ? FF_SUCCESS : FF_FAIL;
}

void FXBase::Clean() {
  for (Pass* pass : registry.passes) pass->Release();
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
  frame.params = ReadFrameParams(*this);
  frame.quad = &GetQuad();
  const Size host = frame.HostViewport();
  frame.renderScale = RenderScale(&frame.params.renderScale, host.width, host.height);
  frame.working = WorkingResolution(host.width, host.height, frame.renderScale);
  frame.largeOutput = switches.genericInertia && IsLargeOutput(frame.working);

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
  frame.retention = Retention(frame.params.edgeSmooth, frameInterval.interval);
  frame.reveal = switches.motionReveal && frame.params.motionMode > 0.5f &&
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
  if (!fields.Ensure(frame.field, switches.motionAnalysis, switches.genericInertia,
                     switches.bodyInertia, &remade))
    return FF_FAIL;
  if (remade) {
    frameInterval.Restart();
    physics.ForgetRuns();
  }

  BeginFrame(input, frame);

  PassTimerBegin(kPassStab);
  stabiliser.Run(frame, frameInterval.interval);
  RestoreViewport(frame);
  PassTimerBegin(kPassFields);
  maskField.Run(frame, fields);
  if (switches.motionAnalysis) motion.Run(frame, fields, frameInterval.interval);
  frameInterval.Update(frame.hostTime);
  physics.Run(frame, fields, frameInterval.interval);
  if (switches.bodyInertia) bodyInertia.Run(frame, fields);
  RestoreViewport(frame);
  AfterAnalysis();

  FrameTextures textures;
  textures.fields = &fields;
  textures.motion = switches.motionAnalysis;
  textures.bodyInertia = switches.bodyInertia;
  textures.state = state.enabled ? &statePass : nullptr;
  textures.pre = pre.enabled ? &prePass : nullptr;

  PassTimerBegin(kPassHist);
  historyPass.Run(frame);
  PassTimerBegin(kPassPre);
  frame.beatClock = bars.Advance(GetBarPhase());
  tileMap.Run(frame, fields, switches, *this);
  prePass.Run(frame, textures, tileMap, *this);
  PassTimerBegin(kPassState);
  statePass.Run(frame, textures, *this);

  PassTimerBegin(kPassMain);
  const SceneInputs sceneInputs{fields, switches, autoMaterial, frameInterval.interval};
  const bool withScene = scene->Prepare(frame, sceneInputs);
  RenderTarget* target = withScene ? scene->Scene() : mainPass.ChooseTarget(frame);
  mainPass.Run(frame, target, MainInputs{textures, stabiliser, historyPass, tileMap}, switches,
               *this);
  PassTimerBegin(kPassBlit);
  if (target && !withScene) {
    RestoreViewport(frame);
    mainPass.RunUpscale(frame, *target);
  }
  PassTimerBegin(kPassDebris);
  if (withScene) {
    RestoreViewport(frame);
    scene->Run(frame, sceneInputs);
  }

  PassTimesEndFrame();
  perf.PerfEndFrame(frame.viewport[2], frame.viewport[3], frame.renderScale);
  return FF_SUCCESS;
}

}  // namespace fx
