// Reference pictures: Qiv Glorp renders a fixed table of scenes through
// plugMain alone, on the host's clock (FX_DEMO_CLOCK, so every run animates
// alike), at 256 x 144, and each output is compared with the picture
// committed under tests/reference/. A change anywhere in the look (veins,
// rim, drips, palettes, lighting, physics, debris, the analysis that feeds
// them) shows up here as a failed scene.
//
// On failure the new picture and a difference picture (|reference - new| x 8,
// opaque) are written to QIV_TEST_OUTPUT_DIR/reference/ and their paths
// printed. tools/update-references.sh re-renders every reference on purpose
// (QIV_UPDATE_REFERENCES=1; any other value fails every scene) and writes a
// contact sheet of them all.
//
// Tolerances. llvmpipe repeats a render bit for bit on one machine, so the
// limits only have to absorb what differs between builds and CPUs. Against
// references rendered by the g++ RelWithDebInfo build (build/), every scene
// came out bit for bit the same in a second run, in the clang ASan/UBSan
// build (QIV_SANITIZE=ON) and with LP_NATIVE_VECTOR_WIDTH=128 (llvmpipe's
// code for a CPU without AVX; 256 bits here): the look is all llvmpipe,
// whose arithmetic per lane does not depend on the width, and the C++ side
// only passes it uniforms. So the limits leave room only for the rounding
// flips another Mesa or LLVM release may bring. The outlier count is what
// catches small changes: drips 14 % shorter change only 5 pixels of a still
// scene (by up to 69 levels), which neither the mean nor the percentile
// would notice; one palette's tint 16 levels bluer changes 195 pixels.
// CI (.ci/run) runs these scenes in the normal build only (ctest on build/);
// the sanitizer build there is built without tests for the soak and fuzzing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/ReferenceMode.h"
#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/Difference.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/Image.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/Png.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

namespace fs = std::filesystem;
using fxhost::Image;

constexpr int kW = 256, kH = 144;
constexpr double kFps = 30.0;

// The performer's pause (nothing moves from 3.5 s to 5 s): after the fields'
// two warm-up frames only the look's own animation changes.
constexpr double kStill = 3.6;
constexpr int kStillFrames = 6;

// From 0.2 s into the arm's first swing the first pieces are born on the
// fourth frame (0.3 s); the tenth is their early flight.
constexpr double kDebrisStart = 0.2;
constexpr int kDebrisFrames = 10;

enum class Input {
  Performer,            // the built-in performer, transparent around it
  PerformerOverGround,  // the same over an opaque dark-to-grey background
  Footage,              // the shared keyed dancer, one frame per host frame
};

struct Scene {
  const char* name;
  Input input;
  double start;  // host time of the first frame (footage: frame start * 30)
  int frames;
  std::vector<std::pair<const char*, float>> params;
};

void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

// Option parameters take their option's index.
const Scene kScenes[] = {
    {"defaults", Input::Performer, kStill, kStillFrames, {}},  // the "Violet" palette
    {"palette_rainbow_metal", Input::Performer, kStill, kStillFrames, {{"Palette", 0}}},
    {"palette_green_glorp", Input::Performer, kStill, kStillFrames, {{"Palette", 1}}},
    {"palette_gold", Input::Performer, kStill, kStillFrames, {{"Palette", 3}}},
    {"palette_ice", Input::Performer, kStill, kStillFrames, {{"Palette", 4}}},
    // The right arm from rest to the middle of its first swing, where it moves
    // fastest: the reveal shows gel where it moved.
    {"motion_mode_motion", Input::Performer, 0.0, 10, {{"Motion_Mode", 1}}},
    {"volume_3d_1", Input::Performer, kStill, kStillFrames, {{"Volume_3D", 1}}},
    {"rim_3d_0", Input::Performer, kStill, kStillFrames, {{"Rim_3D", 0}}},
    {"drip_0", Input::Performer, kStill, kStillFrames, {{"Drip", 0}}},
    {"coverage_0", Input::Performer, kStill, kStillFrames, {{"Coverage", 0}}},
    {"vein_width_0", Input::Performer, kStill, kStillFrames, {{"Vein_Width", 0}}},
    {"vein_width_1", Input::Performer, kStill, kStillFrames, {{"Vein_Width", 1}}},
    {"flow_0", Input::Performer, kStill, kStillFrames, {{"Flow", 0}}},
    {"iridescence_0", Input::Performer, kStill, kStillFrames, {{"Iridescence", 0}}},
    {"iridescence_1", Input::Performer, kStill, kStillFrames, {{"Iridescence", 1}}},
    {"gloss_0", Input::Performer, kStill, kStillFrames, {{"Gloss", 0}}},
    {"gloss_1", Input::Performer, kStill, kStillFrames, {{"Gloss", 1}}},
    {"metal_0", Input::Performer, kStill, kStillFrames, {{"Metal", 0}}},
    // Mid-step to the left (the step runs from 2 s to 3.5 s).
    {"inertia_2_moving", Input::Performer, 2.2, 12, {{"Inertia", 2}}},
    {"render_scale_50", Input::Performer, kStill, kStillFrames, {{"Render_Scale", 3}}},
    {"scope_full_frame", Input::PerformerOverGround, kStill, kStillFrames, {{"Scope", 0}}},
    {"mask_source_luma_key", Input::PerformerOverGround, kStill, kStillFrames,
     {{"Mask_Source", 1}}},
    // Early flight: a few frames after the first pieces are born, before
    // their rounding has grown.
    {"debris_fragment", Input::Performer, kDebrisStart, kDebrisFrames,
     {{"Material", 2}, {"Debris", 1}}},
    {"debris_water", Input::Performer, kDebrisStart, kDebrisFrames,
     {{"Material", 5}, {"Debris", 1}}},
    {"debris_sparks", Input::Performer, kDebrisStart, kDebrisFrames,
     {{"Material", 9}, {"Debris", 1}}},
    // Young puffs, coloured by the effect they were cut from.
    {"debris_gas_fire", Input::Performer, kDebrisStart, kDebrisFrames,
     {{"Material", 7}, {"Debris", 1}}},
    {"footage_defaults", Input::Footage, 20 / kFps, 8, {}},
    {"footage_gold", Input::Footage, 20 / kFps, 8, {{"Palette", 3}}},
    // The dancer turning fast: the veins slosh furthest and must stay whole.
    {"footage_inertia_2", Input::Footage, 30 / kFps, 10, {{"Inertia", 2}}},
    {"footage_motion_mode_motion", Input::Footage, 20 / kFps, 10, {{"Motion_Mode", 1}}},
    // Drops shed by the turning body, a few frames into their flight.
    {"footage_debris_water", Input::Footage, 20 / kFps, 12, {{"Material", 5}, {"Debris", 1}}},
    // The hard key's edge unsmoothed, and smoothed the most.
    {"footage_edge_smooth_0", Input::Footage, 20 / kFps, 8, {{"Edge_Smooth", 0}}},
    {"footage_edge_smooth_1", Input::Footage, 20 / kFps, 8, {{"Edge_Smooth", 1}}},
    // The widest rim along a real outline, limbs thin and close together.
    {"footage_rim_3d_1", Input::Footage, 20 / kFps, 8, {{"Rim_3D", 1}}},
    // Half the working size: the stabiliser runs smaller than the input.
    {"footage_render_scale_50", Input::Footage, 20 / kFps, 8, {{"Render_Scale", 3}}},
};

// Per channel, in 8-bit levels: a mean of 0.02, the 99.9th percentile at most
// 1, and at most 2 values more than 4 off (see the top of the file); the
// Windows check holds its pictures to the same.
constexpr fxhost::DifferenceLimits kLimits = fxhost::kPictureLimits;

// Premultiplied, top row first.
Image OverGround(Image performer) {
  for (int y = 0; y < performer.height; ++y)
    for (int x = 0; x < performer.width; ++x) {
      uint8_t* p = performer.At(x, y);
      // Luma from 0.03 on the left to 0.33 on the right: with the default
      // key (0.12) the left part of the ground keys out, the right stays.
      const double level = 0.03 + 0.30 * x / (performer.width - 1);
      const double ground[3] = {level * 0.95, level, level * 1.1};
      const double under = 1.0 - p[3] / 255.0;
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(std::lround(p[c] + 255.0 * ground[c] * under));
      p[3] = 255;
    }
  return performer;
}

std::vector<std::string> FootageFrames() {
  std::vector<std::string> paths;
  std::string error;
  if (!fxhost::ListPngSequence(QIV_FOOTAGE_DIR, &paths, &error))
    ADD_FAILURE() << "the shared footage is needed for this scene: " << error;
  return paths;
}

// The input of frame k, premultiplied, top row first.
Image InputFrame(const Scene& scene, int k, const std::vector<std::string>& footage) {
  const double t = scene.start + k / kFps;
  switch (scene.input) {
    case Input::Performer:
      return fxhost::RenderTestPerformer(t, kW, kH);
    case Input::PerformerOverGround:
      return OverGround(fxhost::RenderTestPerformer(t, kW, kH));
    case Input::Footage: {
      const size_t i = static_cast<size_t>(std::lround(t * kFps));
      Image frame;
      std::string error;
      if (i >= footage.size() || !fxhost::ReadPng(footage[i], &frame, &error))
        ADD_FAILURE() << "footage frame " << i << ": " << error;
      fxhost::PremultiplyAlpha(frame);
      return frame;
    }
  }
  return Image();
}

class ReferenceTest : public hosttest::GlorpSuite, public ::testing::WithParamInterface<Scene> {
 protected:
  // The output after the scene's frames: premultiplied, top row first.
  Image Render(const Scene& scene) {
    const std::vector<std::string> footage =
        scene.input == Input::Footage ? FootageFrames() : std::vector<std::string>();
    if (scene.input == Input::Footage && footage.empty()) return Image();
    fxhost::HostInstance host(plugin);
    std::string error;
    EXPECT_TRUE(host.Instantiate(kW, kH, &error)) << error;
    for (const auto& p : scene.params) EXPECT_TRUE(host.SetParameter(p.first, p.second)) << p.first;
    fxhost::InputTexture input;
    for (int k = 0; k < scene.frames; ++k) {
      const Image frame = fxhost::FlippedRows(InputFrame(scene, k, footage));
      if (frame.Empty()) return Image();
      EXPECT_TRUE(input.Upload(frame.pixels.data(), static_cast<unsigned>(frame.width),
                               static_cast<unsigned>(frame.height), 0, 0, &error))
          << error;
      host.SetTime(scene.start + k / kFps);
      EXPECT_TRUE(host.ProcessFrame(&input)) << "frame " << k;
    }
    Image out = hosttest::OutputTopFirst(host);
    EXPECT_TRUE(host.Deinstantiate());
    for (const std::string& line : host.Problems()) ADD_FAILURE() << line;
    input.Release();
    return out;
  }
};

TEST_P(ReferenceTest, MatchesTheCommittedPicture) {
  const Scene& scene = GetParam();
  const reftest::ReferenceMode mode = reftest::ReferenceModeFromEnvironment();
  ASSERT_NE(mode, reftest::ReferenceMode::Invalid) << reftest::InvalidReferenceModeMessage();
  // A failure's pictures from an earlier run must not pass for this run's.
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / "reference";
  const fs::path actualPath = dir / (std::string(scene.name) + ".png");
  const fs::path diffPath = dir / (std::string(scene.name) + "-diff.png");
  fs::remove(actualPath);
  fs::remove(diffPath);
  const Image out = Render(scene);
  ASSERT_FALSE(out.Empty());
  int aboveAlpha = 0;
  for (size_t i = 0; i < out.pixels.size(); i += 4)
    for (size_t c = 0; c < 3; ++c)
      if (out.pixels[i + c] > out.pixels[i + 3]) ++aboveAlpha;
  EXPECT_EQ(aboveAlpha, 0) << "colour above alpha";

  // PNG files hold straight colour; the round trip is exact for valid
  // premultiplied pixels.
  Image straight = out;
  fxhost::UnpremultiplyAlpha(straight);
  const fs::path reference = fs::path(QIV_REFERENCE_DIR) / (std::string(scene.name) + ".png");
  std::string error;
  if (mode == reftest::ReferenceMode::Rewrite) {
    ASSERT_TRUE(fxhost::WritePng(reference.string(), straight, &error)) << error;
    std::printf("wrote %s\n", reference.string().c_str());
    return;
  }
  Image expected;
  ASSERT_TRUE(fxhost::ReadPng(reference.string(), &expected, &error))
      << error << " (tools/update-references.sh makes the references)";
  fxhost::PremultiplyAlpha(expected);
  const fxhost::Differences d = fxhost::CompareChannels(expected, out, kLimits);
  std::printf("%s: %s\n", scene.name, fxhost::Describe(d, kLimits).c_str());
  if (fxhost::WithinLimits(d, kLimits)) return;

  fs::create_directories(dir);
  EXPECT_TRUE(fxhost::WritePng(actualPath.string(), straight, &error)) << error;
  EXPECT_TRUE(fxhost::WritePng(diffPath.string(), fxhost::DifferencePicture(expected, out, 8),
                               &error))
      << error;
  ADD_FAILURE() << scene.name << " differs from " << reference.string() << ":\n  "
                << fxhost::Describe(d, kLimits) << "\n  new picture: " << actualPath.string()
                << "\n  difference x8: " << diffPath.string();
}

INSTANTIATE_TEST_SUITE_P(Scenes, ReferenceTest, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& scene) {
                           return std::string(scene.param.name);
                         });

}  // namespace
