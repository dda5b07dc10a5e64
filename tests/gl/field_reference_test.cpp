// Field references: the analysis fields as float, after a fixed sequence of
// the built-in performer, against the ones committed under tests/reference/.
// The 8-bit output hides small changes in these fields; a rewrite of the
// analysis passes must keep them where they are.
//
// The gel (Inertia 2, so the spring is driven) sees 256 x 144 frames of the
// performer from the end of the arm's swing into the middle of the side
// step, 30 per second; then the mask, motion, physics and spring fields
// (480 x 270, RGBA16F) are read back whole. Each is stored at its full size,
// as zlib-compressed little-endian float32 after a one-line header
// ("qiv-field WIDTH HEIGHT 4"). QIV_UPDATE_REFERENCES=1 rewrites them
// (tools/update-references.sh; any other value fails the test); on a failure
// the new field is written to QIV_TEST_OUTPUT_DIR/reference/ with the same
// format.
//
// Tolerances: the field values (0..1 for mask and motion, velocities and
// displacements of a few hundredths in the physics pair) repeat bit for bit
// on one machine, and against fields written by the g++ RelWithDebInfo build
// they came out bit for bit the same in the clang ASan/UBSan build and with
// LP_NATIVE_VECTOR_WIDTH=128. The limits leave room for rounding flips of
// another Mesa or LLVM release: per channel a mean of 1e-5, the 99.9th
// percentile at most 1e-3 (about one half-float step near 1), at most 2
// values more than 4e-3 off. A spring constant 10 % softer moves the spring
// field's velocities by up to 0.1 and the displacement by up to 0.01.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "tests/ReferenceMode.h"
#include "tests/gl/EffectFixture.h"
#include "tools/hostlib/Difference.h"
#include "tools/hostlib/TestPerformer.h"

namespace {

namespace fs = std::filesystem;
using gltest::TexelGrid;

constexpr int kWidth = 256, kHeight = 144;
constexpr double kFps = 30.0;
constexpr double kFirst = 1.8, kLast = 2.6;

constexpr fxhost::DifferenceLimits kLimits{/*maxMean=*/1e-5, /*fraction=*/0.999,
                                           /*maxPercentile=*/1e-3, /*outlierLevel=*/4e-3,
                                           /*maxOutliers=*/2};

std::vector<float> Floats(const TexelGrid& grid) {
  std::vector<float> v(grid.texels.size() * 4);
  std::memcpy(v.data(), grid.texels.data(), v.size() * sizeof(float));
  return v;
}

bool WriteField(const fs::path& path, const TexelGrid& grid) {
  const std::vector<float> values = Floats(grid);
  std::vector<uint8_t> raw(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    for (int b = 0; b < 4; ++b) raw[i * 4 + b] = static_cast<uint8_t>(bits >> (8 * b));
  }
  uLongf packedSize = compressBound(raw.size());
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), raw.size(), 9) != Z_OK) return false;
  std::ofstream out(path, std::ios::binary);
  out << "qiv-field " << grid.width << " " << grid.height << " 4\n";
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packedSize));
  return static_cast<bool>(out);
}

bool ReadField(const fs::path& path, TexelGrid* grid, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  std::string header;
  if (!in || !std::getline(in, header)) {
    *error = path.string() + ": cannot read";
    return false;
  }
  std::istringstream words(header);
  std::string magic;
  int channels = 0;
  words >> magic >> grid->width >> grid->height >> channels;
  if (magic != "qiv-field" || channels != 4 || grid->width <= 0 || grid->height <= 0) {
    *error = path.string() + ": not a field file";
    return false;
  }
  const std::vector<uint8_t> packed((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  const size_t count = static_cast<size_t>(grid->width) * grid->height * 4;
  std::vector<uint8_t> raw(count * 4);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK ||
      rawSize != raw.size()) {
    *error = path.string() + ": damaged";
    return false;
  }
  grid->texels.resize(count / 4);
  for (size_t i = 0; i < count; ++i) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(raw[i * 4 + b]) << (8 * b);
    std::memcpy(&grid->texels[i / 4][i % 4], &bits, 4);
  }
  return true;
}

class FieldReferenceTest : public gltest::EffectTest {};

TEST_F(FieldReferenceTest, AnalysisFieldsMatchTheCommittedOnes) {
  const reftest::ReferenceMode mode = reftest::ReferenceModeFromEnvironment();
  ASSERT_NE(mode, reftest::ReferenceMode::Invalid) << reftest::InvalidReferenceModeMessage();
  Glorp gel;
  gel.FindParam("Inertia")->SetValue(2.0f);
  FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
  ASSERT_EQ(gel.InitGL(&viewport), FF_SUCCESS);
  fxhost::HostFramebuffer output;
  ASSERT_TRUE(output.Create(kWidth, kHeight));
  fxhost::InputTexture input;
  for (int f = static_cast<int>(std::lround(kFirst * kFps));
       f <= static_cast<int>(std::lround(kLast * kFps)); ++f) {
    const double t = f / kFps;
    fxhost::Image picture = fxhost::FlippedRows(fxhost::RenderTestPerformer(t, kWidth, kHeight));
    ASSERT_TRUE(input.Upload(picture.pixels.data(), kWidth, kHeight));
    ASSERT_EQ(Frame(gel, &input, output, t), FF_SUCCESS) << "t = " << t;
  }

  const fx::FieldGroup& fields = fx::Inspect(gel).Fields();
  const struct {
    const char* name;
    const fx::RenderTarget& target;
  } kFields[] = {
      {"mask", fields.mask.Current()},
      {"motion", fields.motion.Current()},
      {"physics", fields.physics.field[fields.physics.current]},
      {"spring", fields.physics.spring[fields.physics.current]},
  };
  const bool update = mode == reftest::ReferenceMode::Rewrite;
  const fs::path dir = fs::path(QIV_TEST_OUTPUT_DIR) / "reference";
  for (const auto& field : kFields) {
    SCOPED_TRACE(field.name);
    const TexelGrid grid = gltest::ReadTarget(field.target);
    ASSERT_GT(grid.width, 0);
    const fs::path reference =
        fs::path(QIV_REFERENCE_DIR) / ("field_" + std::string(field.name) + ".bin");
    // A failure's field from an earlier run must not pass for this run's.
    const fs::path actual = dir / reference.filename();
    fs::remove(actual);
    if (update) {
      EXPECT_TRUE(WriteField(reference, grid)) << reference;
      std::printf("wrote %s\n", reference.string().c_str());
      continue;
    }
    TexelGrid expected;
    std::string error;
    ASSERT_TRUE(ReadField(reference, &expected, &error))
        << error << " (tools/update-references.sh makes the references)";
    ASSERT_EQ(expected.width, grid.width);
    ASSERT_EQ(expected.height, grid.height);
    const fxhost::Differences d = fxhost::CompareChannels(Floats(expected), Floats(grid), kLimits);
    std::printf("%s field: %s\n", field.name, fxhost::Describe(d, kLimits).c_str());
    if (fxhost::WithinLimits(d, kLimits)) continue;
    fs::create_directories(dir);
    EXPECT_TRUE(WriteField(actual, grid));
    ADD_FAILURE() << "the " << field.name << " field differs from " << reference.string()
                  << ":\n  " << fxhost::Describe(d, kLimits) << "\n  new field: " << actual.string();
  }
  gel.DeInitGL();
}

}  // namespace
