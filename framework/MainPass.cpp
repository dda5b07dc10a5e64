// The effect's main pass and the upscale of the working-resolution target.
#include "framework/MainPass.h"

#include <optional>

#include "framework/HistoryPass.h"
#include "framework/TileMapPass.h"
#include "framework/analysis/Stabilisers.h"
#include "fxshaders.h"

namespace fx {

void MainPass::Init(BuildQueue& queue) {
  queue.Add(BuildSlot::MainUniforms, [this] {
    mainUniforms.Read(program.GetGLID());
    return true;
  });
}

void MainPass::ReleaseTargets() {
  mainUniforms.Clear();
  workingTarget.Release();
}

RenderTarget* MainPass::ChooseTarget(const FrameContext& frame) {
  if (frame.renderScale >= 0.999f) return nullptr;
  if (!builder.FirstUse(copy, fxglsl::copy)) return nullptr;
  if (!workingTarget.Acquire(frame.working.width, frame.working.height)) return nullptr;
  return workingTarget.Target();
}

void MainPass::Run(const FrameContext& frame, RenderTarget* target, const MainInputs& in,
                   EffectHooks& effect) {
  // With a target: bind it (the previous bindings come back at the end) and
  // clear it unless told not to; otherwise draw into the framebuffer bound
  // on entry.
  std::optional<ffglex::ScopedFBOBinding> fbo;
  std::optional<ffglex::ScopedViewport> viewport;
  if (target) {
    fbo.emplace(target->Framebuffer());
    viewport.emplace(0, 0, target->Width(), target->Height());
    static const GLfloat kTransparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (in.clearTarget) glClearBufferfv(GL_COLOR, 0, kTransparent);
  }
  const GLuint programId = program.GetGLID();
  ffglex::ScopedShaderBinding useProgram(programId);
  TextureUnits textures;
  const UniformTable& u = mainUniforms;
  textures.Bind(units::kInput, frame.frameInput, u);
  glUniform2f(u["maxUV"], frame.maxUV[0], frame.maxUV[1]);
  if (target)
    glUniform2f(u["resolution"], static_cast<float>(target->Width()),
                static_cast<float>(target->Height()));
  BindFrameworkTextures(frame, in.textures, u, textures, /*withState=*/true, /*withPre=*/true);
  const PingPong& reveal = in.stabiliser.Reveal();
  if (switches.motionReveal && reveal.Current().Exists())
    textures.Bind(units::kReveal, reveal.Current().Texture(), u);
  if (switches.genericInertia) {
    if (frame.largeOutput) {
      textures.Bind(units::kInertia, in.textures.fields->inertia.Texture(), u);
      glUniform1f(u["fxInertiaPre"], 1.0f);
    } else {
      glUniform1f(u["fxInertiaPre"], 0.0f);
    }
  }
  in.history.Bind(frame, u, textures);
  if (switches.brand) effect.BindBrand(programId);
  effect.BeforeDraw();
  if (frame.tiled) {
    in.tiles.DrawTiles(frame, u, textures, /*mode=*/1, /*channel=*/0);
  } else {
    TileMapPass::DrawWhole(u);
    frame.Quad().Draw();
  }
  effect.AfterDraw();
  if (switches.brand) effect.UnbindBrand();
  // A target was cleared; the host's framebuffer gets transparent black
  // where the effect draws nothing.
  if (frame.tiled && !target) {
    const PassProgram& tileFill = in.tiles.Fill();
    ffglex::ScopedShaderBinding fill(tileFill.Id());
    glUniform4f(tileFill["fillColour"], 0.0f, 0.0f, 0.0f, 0.0f);
    in.tiles.DrawTiles(frame, tileFill.uniforms, textures, /*mode=*/2, /*channel=*/0);
  }
}

void MainPass::RunUpscale(const FrameContext& frame, const RenderTarget& source) {
  ffglex::ScopedShaderBinding useProgram(copy.shader.GetGLID());
  TextureUnits textures;
  textures.Bind(0, source.Texture(), copy["src"]);
  frame.Quad().Draw();
}

}  // namespace fx
