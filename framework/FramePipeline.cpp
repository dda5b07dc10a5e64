// One host frame: every pass in its fixed order, from the input texture to
// the framebuffer that was bound on entry.
#include <algorithm>
#include <optional>

#include "diagnostics/PassTimings.h"
#include "debris/DebrisMaterials.h"
#include "framework/FXBase.h"
#include "framework/RenderScale.h"
#include "framework/TargetSizes.h"
#include "fxshaders.h"

namespace fx {

namespace {

// Puts the host's viewport back after a step that set its own.
void RestoreViewport(const FrameContext& frame) {
  glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
}

}  // namespace

void FXBase::BeginFrame(const FFGLTextureStruct& input, FrameContext& frame) {
  if (const ffglex::BindingShadow* bound = ffglex::CurrentFrameBindings())
    std::copy(bound->viewport, bound->viewport + 4, frame.viewport);
  else
    glGetIntegerv(GL_VIEWPORT, frame.viewport);
  perf.PerfBeginFrame();
  const ffglqs::Param* scale = FindParam("Render_Scale");
  const float scaleValue = scale ? scale->GetValue() : 0.0f;
  const Size host = frame.HostViewport();
  // A null pointer tells RenderScale that the effect has no such parameter, which a value of 0
  // could not.
  frame.renderScale = RenderScale(scale ? &scaleValue : nullptr, host.width, host.height);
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
  // For example, 1080 visible rows in a texture of 2048 give about 0.527.
  frame.maxUV[1] = static_cast<float>(std::min(input.Height, input.HardwareHeight)) /
                   static_cast<float>(input.HardwareHeight);
  frame.fieldTexel[0] = 1.0f / static_cast<float>(frame.field.width);
  frame.fieldTexel[1] = 1.0f / static_cast<float>(frame.field.height);

  const ffglqs::Param* scope = FindParam("Scope");
  frame.maskMode = ParamValue("Mask_Source", 0.0f);
  // Full frame overrides either mask source: a Scope below 0.5 gives mode 2 whatever Mask_Source
  // holds.
  if (scope && scope->GetValue() < 0.5f) frame.maskMode = 2.0f;
  frame.lumaKey = ParamValue("Luma_Key", 0.12f);
  frame.hostTime = GetHostTime();
  frame.edgeSmooth = ParamValue("Edge_Smooth", 0.8f);
  // The stabilisers run before this frame's interval is measured.
  frame.retention = Retention(frame.edgeSmooth, frameInterval.interval);
  frame.reveal = switches.motionReveal && ParamValue("Motion_Mode", 0.0f) > 0.5f &&
                 ParamValue("Motion", 1.0f) > 0.001f;
}

// Checks the input, makes the field targets, then runs the passes in an order they depend on:
// analysis before the passes that bind its fields, pre-pass and state before the main pass, and
// upscale or debris last. The early failures return before anything is drawn.
FFUInt32 FXBase::Render(ProcessOpenGLStruct* pGL) {
  if (!pGL || pGL->numInputTextures < 1 || !pGL->inputTextures || !pGL->inputTextures[0])
    return FF_FAIL;
  const FFGLTextureStruct& input = *pGL->inputTextures[0];
  // An input with no pixels or no texture cannot be read; nothing is drawn.
  if (input.Handle == 0 || input.HardwareWidth == 0 || input.HardwareHeight == 0 ||
      input.Width == 0 || input.Height == 0)
    return FF_FAIL;

  FrameContext frame;
  const FFGLViewportStruct& kit = GetViewport();
  // The field size follows the kit's viewport, while the working size in BeginFrame follows the
  // viewport bound in GL.
  frame.field = Size{kFieldWidth, FieldHeight(static_cast<int>(kit.width),
                                              static_cast<int>(kit.height))};
  bool remade = false;
  if (!fields.Ensure(frame.field, switches.motionAnalysis, switches.genericInertia,
                     switches.bodyInertia, &remade))
    return FF_FAIL;
  if (remade) {
    // Only the next Update is affected; BeginFrame still computes this frame's retention from the
    // interval already stored.
    frameInterval.Restart();
    // What the physics targets held is gone: the skip's record of it too.
    physicsRunsOf[0] = physicsRunsOf[1] = -1;
  }

  BeginFrame(input, frame);

  PassTimerBegin(kPassStab);
  RunFullResolutionStage(frame);
  RestoreViewport(frame);
  PassTimerBegin(kPassFields);
  RunFieldPasses(frame);
  RestoreViewport(frame);
  AfterAnalysis();

  PassTimerBegin(kPassHist);
  RunHistoryCapture(frame);
  PassTimerBegin(kPassPre);
  // Runs before the tile map, pre-pass, state and main passes so that they share one beatClock. A
  // phase going from 0.95 to 0.02 drops by more than half a bar, so a bar is counted and the clock
  // moves from 0.95 to 1.02.
  frame.beatClock = bars.Advance(GetBarPhase());
  RunTileMap(frame);
  RunPrePass(frame);
  PassTimerBegin(kPassState);
  RunStatePasses(frame);

  PassTimerBegin(kPassMain);
  bool withDebris = false;
  RenderTarget* target = ChooseOutputTarget(frame, &withDebris);
  RunMainPass(frame, target);
  PassTimerBegin(kPassBlit);
  // The debris path returns a target too, so the flag, not the pointer, decides between the plain
  // upscale and RunDebris.
  if (target && !withDebris) {
    RestoreViewport(frame);
    RunUpscale(frame, *target);
  }
  PassTimerBegin(kPassDebris);
  if (withDebris) {
    RestoreViewport(frame);
    RunDebris(frame);
  }

  PassTimesEndFrame();
  perf.PerfEndFrame(frame.viewport[2], frame.viewport[3], frame.renderScale);
  return FF_SUCCESS;
}

// The interval is updated between motion and physics: passes up to RunMotion see the previous
// frame's step, and those from RunPhysics on see this frame's.
void FXBase::RunFieldPasses(FrameContext& frame) {
  RunMaskField(frame);
  if (switches.motionAnalysis) RunMotion(frame);
  frameInterval.Update(frame.hostTime);
  RunPhysics(frame);
  if (switches.bodyInertia) RunBodyInertia(frame);
}

// Picks where the main pass draws: the debris scene, the reduced working target, or null for the
// framebuffer bound on entry. It also stores debrisRow. DebrisReady is tested last, so it runs
// only when a material is chosen and the amount is above 0.001.
RenderTarget* FXBase::ChooseOutputTarget(const FrameContext& frame, bool* withDebris) {
  debrisRow = DebrisMaterialRow(ParamValue("Material", 0.0f), autoMaterial);
  *withDebris = debrisRow >= 0 && ParamValue("Debris", 0.0f) > 0.001f && DebrisReady(frame);
  if (*withDebris) return debris.scene.Target();
  if (frame.renderScale >= 0.999f) return nullptr;
  // Without the copy program a reduced image could not be brought back to the host, so it is
  // checked before the target is acquired. Either failure falls back to drawing directly at the
  // host's viewport.
  if (!EnsureFirstUse(copy, fxglsl::copy)) return nullptr;
  if (!workingTarget.Acquire(frame.working.width, frame.working.height)) return nullptr;
  return workingTarget.Target();
}

// Texture units are fixed per field and shared with RunMainPass, which adds 0, 6, 9 to 12 and 15;
// a new field needs a unit outside all of these. The two flags let a caller leave out a target it
// is drawing into, since GL leaves reading and writing the same image undefined.
void FXBase::BindFrameworkTextures(const FrameContext& frame, const UniformTable& u,
                                   TextureUnits& textures, bool withState, bool withPre) const {
  glUniform2f(u["fieldTexel"], frame.fieldTexel[0], frame.fieldTexel[1]);
  textures.Bind(1, fields.mask.Current().Texture(), u["maskField"]);
  glUniform1f(u["beatClock"], frame.beatClock);
  if (switches.motionAnalysis) textures.Bind(3, fields.motion.Current().Texture(), u["motionField"]);
  textures.Bind(5, fields.physics.field[fields.physics.current].Texture(), u["physField"]);
  if (switches.bodyInertia)
    textures.Bind(7, fields.bodyInertia.body.Texture(), u["bodyInertiaField"]);
  if (withState && state.enabled && stateTargets.Current().Exists()) {
    const RenderTarget& s = stateTargets.Current();
    textures.Bind(8, s.Texture(), u["stateTex"]);
    glUniform2f(u["stateTexel"], 1.0f / static_cast<float>(s.Width()),
                1.0f / static_cast<float>(s.Height()));
    glUniform1f(u["stateDt"], stateInterval.interval);
  }
  if (withPre && pre.enabled && preTarget.Exists()) {
    textures.Bind(4, preTarget.Texture(), u["preTex"]);
    glUniform2f(u["preTexel"], 1.0f / static_cast<float>(preTarget.Width()),
                1.0f / static_cast<float>(preTarget.Height()));
  }
}

void FXBase::RunMainPass(const FrameContext& frame, RenderTarget* target) {
  // With a target: bind it (the previous bindings come back at the end) and
  // clear it; otherwise draw into the framebuffer bound on entry.
  std::optional<ffglex::ScopedFBOBinding> fbo;
  // Declared after the framebuffer binding, so it is destroyed first; both last until the function
  // returns and therefore cover the hooks and the tile draws.
  std::optional<ffglex::ScopedViewport> viewport;
  if (target) {
    fbo.emplace(target->Framebuffer());
    viewport.emplace(0, 0, target->Width(), target->Height());
    static const GLfloat kTransparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Clears through an explicit value, which leaves the host's clear colour as it was.
    glClearBufferfv(GL_COLOR, 0, kTransparent);
  }
  const GLuint program = GetShader().GetGLID();
  ffglex::ScopedShaderBinding useProgram(program);
  TextureUnits textures;
  const UniformTable& u = mainUniforms;
  textures.Bind(0, frame.frameInput, u["inputTexture"]);
  glUniform2f(u["maxUV"], frame.maxUV[0], frame.maxUV[1]);
  if (target)
    glUniform2f(u["resolution"], static_cast<float>(target->Width()),
                static_cast<float>(target->Height()));
  BindFrameworkTextures(frame, u, textures, /*withState=*/true, /*withPre=*/true);
  if (switches.motionReveal && reveal.Current().Exists())
    textures.Bind(6, reveal.Current().Texture(), u["revealField"]);
  // fxInertiaPre is written in both branches because a uniform keeps its value between frames; a
  // change from large to small output would otherwise leave it at 1.
  if (switches.genericInertia) {
    if (frame.largeOutput) {
      textures.Bind(15, fields.inertia.Texture(), u["inertiaField"]);
      glUniform1f(u["fxInertiaPre"], 1.0f);
    } else {
      glUniform1f(u["fxInertiaPre"], 0.0f);
    }
  }
  if (history.count > 0 && historySize.width > 0) {
    const int count = history.count;
    float ages[4];
    static const char* const kEcho[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
    for (int i = 0; i < 4; ++i) {
      // Echo 0 is the newest slot, the one before historyWrite. The remainder of a negative number
      // is negative in C++, hence the added count. With count 3 and historyWrite 1 the slots are
      // 0, 2, 1 and 1: the oldest repeats, so all four samplers have a texture.
      const int slot = ((historyWrite - 1 - std::min(i, count - 1)) % count + count) % count;
      textures.Bind(static_cast<GLuint>(9 + i), historySlots[slot].Texture(), u[kEcho[i]]);
      // Host time can go backwards, so an age is held at 0 or above.
      ages[i] = static_cast<float>(std::max(0.0, frame.hostTime - slotTime[slot]));
    }
    glUniform4f(u["echoAge"], ages[0], ages[1], ages[2], ages[3]);
    glUniform1i(u["echoCount"], count);
  }
  if (switches.brand) BindBrand(program);
  // The hook runs with the main program bound and after the framework's uniforms are set, so
  // values it writes there are the ones drawn with.
  BeforeDraw();
  if (frame.tiled) {
    DrawTiles(u, textures, /*mode=*/1, /*channel=*/0);
  } else {
    DrawWhole(u);
    GetQuad().Draw();
  }
  AfterDraw();
  if (switches.brand) UnbindBrand();
  // A target was cleared; the host's framebuffer gets transparent black
  // where the effect draws nothing.
  if (frame.tiled && !target) {
    ffglex::ScopedShaderBinding fill(tileFill.Id());
    glUniform4f(tileFill["fillColour"], 0.0f, 0.0f, 0.0f, 0.0f);
    DrawTiles(tileFill.uniforms, textures, /*mode=*/2, /*channel=*/0);
  }
}

// The quad fills the current viewport, so Render restores the host's before calling; the working
// target's size would leave the picture small in a corner.
void FXBase::RunUpscale(const FrameContext&, const RenderTarget& source) {
  ffglex::ScopedShaderBinding useProgram(copy.shader.GetGLID());
  TextureUnits textures;
  textures.Bind(0, source.Texture(), copy["src"]);
  GetQuad().Draw();
}

}  // namespace fx
