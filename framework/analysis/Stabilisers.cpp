// The full-resolution stage: the input stabiliser (alpha of the host's input
// smoothed over time) and, while the motion reveal is on, the motion-history
// pass that reads this and the previous stabilised frame.
#include "framework/analysis/Stabilisers.h"

#include "framework/FrameClock.h"
#include "framework/TargetSizes.h"
#include "framework/TileMapPass.h"
#include "fxshaders.h"

namespace fx {

std::string MotionHistoryText() {
  return AfterVersion(fxglsl::motion_history, LookDefines(reveal_store::kAll));
}

void StabiliserPass::Init(BuildQueue& queue) {
  queue.Add(BuildSlot::Stabiliser, [this] {
    return builder.Build(stabiliser, fxglsl::input_stabiliser, fxglsl::tile_vertex);
  });
}

void StabiliserPass::ReleaseTargets() {
  stabilised.Release();
  serial[0] = serial[1] = 0;
  reveal.Release();
  stageActive = false;
  revealInStage = false;
}

void StabiliserPass::Run(FrameContext& frame, float interval, TileMapPass& tiles) {
  const bool person = frame.params.scope == Scope::Person;
  const bool smoothing = frame.params.edgeSmooth > 0.001f;
  drewTiles = false;
  if (!((person && smoothing) || frame.reveal)) {
    stageActive = false;
    revealInStage = false;
    return;
  }
  if (!stageActive) {
    stabilised.warmUp.Restart();
    reveal.warmUp.Restart();
  }
  if (frame.reveal && !revealInStage) reveal.warmUp.Restart();
  stageActive = true;
  revealInStage = frame.reveal;

  const Size size = StabiliserSize(frame.hostInputHardware.width, frame.hostInputHardware.height,
                                   frame.renderScale, frame.working);
  const RenderTarget& first = stabilised.target[0];
  if (size != Size{first.Width(), first.Height()} || !stabilised.BothExist()) {
    stabilised.Release();
    serial[0] = serial[1] = 0;
    if (stabilised.target[0].Make(size.width, size.height, GL_RGBA8))
      stabilised.target[1].Make(size.width, size.height, GL_RGBA8);
    // The stabiliser takes colour from its previous frame where the input is
    // nearly transparent, even while warming up: new memory must not show.
    stabilised.Clear();
    // The reveal field lives at this size too; it is remade on its next use.
    reveal.Release();
    stabilised.warmUp.Restart();
    reveal.warmUp.Restart();
    if (!stabilised.BothExist()) return;
  }

  // Where the host's input and both results are 0 the result stays 0: the
  // stage tiles say where that may not hold, when the pair's results are known.
  const int next = stabilised.current ^ 1;
  const bool tiled =
      tiles.RunStage(frame, StabilisedPair{size, serial[stabilised.current], serial[next]});
  {
    PassScope pass(stabilised.Next(), stabiliser.shader.GetGLID());
    pass.textures.Bind(0, frame.hostInput, stabiliser["inputTexture"]);
    pass.textures.Bind(1, stabilised.Current().Texture(), stabiliser["prevTex"]);
    glUniform1f(stabiliser["amin"], StabiliserAmin(frame.retention));
    glUniform1f(stabiliser["warm"], stabilised.Warm());
    if (tiled) {
      tiles.DrawStage(frame, stabiliser.uniforms, pass.textures);
    } else {
      TileMapPass::DrawWhole(stabiliser.uniforms);
      frame.Quad().Draw();
    }
  }
  serial[next] = ++drawn;
  stabilised.Advance();
  frame.frameInput = stabilised.Current().Texture();
  frame.frameInputSerial = serial[stabilised.current];
  drewTiles = tiled;
  if (tiled) frame.inputTiles = tiles.Stage().Texture();

  if (frame.reveal) RunMotionHistory(frame, interval);
}

void StabiliserPass::RunMotionHistory(const FrameContext& frame, float interval) {
  // The text is made only for the build: no allocation on a frame.
  if (!motionHistory.Ready() && !builder.FirstUse(motionHistory, MotionHistoryText())) return;
  const RenderTarget& input = stabilised.Current();
  if (!reveal.BothExist()) {
    if (!reveal.Make(input.Width(), input.Height(), reveal_store::kFormat)) {
      reveal.Release();
      return;
    }
    // The history decays from what the pair holds; it must start empty.
    reveal.Clear();
    reveal.warmUp.Restart();
  }
  const float warm = reveal.warmUp.Done() && stabilised.warmUp.Done() ? 1.0f : 0.0f;
  {
    PassScope pass(reveal.Next(), motionHistory.shader.GetGLID());
    pass.textures.Bind(0, input.Texture(), motionHistory["curTex"]);
    pass.textures.Bind(1, stabilised.Next().Texture(), motionHistory["prevTex"]);
    pass.textures.Bind(2, reveal.Current().Texture(), motionHistory["histTex"]);
    glUniform2f(motionHistory["texel"], 1.0f / static_cast<float>(input.Width()),
                1.0f / static_cast<float>(input.Height()));
    glUniform1f(motionHistory["thr"], 0.14f - 0.11f * frame.params.motionSens);
    glUniform1f(motionHistory["decay"], MotionDecay(frame.params.motionDecay, interval));
    glUniform1f(motionHistory["warm"], warm);
    frame.Quad().Draw();
  }
  reveal.Advance();
}

}  // namespace fx
