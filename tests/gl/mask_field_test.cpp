// The mask field as the frame pipeline leaves it, read back from its texture:
// coverage per mask mode, luma, the visible part of a padded input, the field
// size, the two blurs, and a real footage frame. "Edge_Smooth" is 0 so the
// mask field equals the raw field.
//
// Most cases hand the field an input exactly twice its size on each axis: the
// downsample's four taps then land on pixel centres, each field texel is the
// plain mean of a 2 x 2 pixel block, and the expected values are exact.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "tests/gl/EffectFixture.h"
#include "tools/hostlib/Png.h"

namespace {

using gltest::Texel;
using gltest::TexelGrid;

constexpr int kFieldWidth = 480;

// Half-float storage of the field (11-bit mantissa: 2.4e-4 below 0.5, 4.9e-4
// up to 1) through the downsample, both blurs and the smoothing pass, plus
// llvmpipe's 8-bit filter weights when a tap lands a hair off a texel centre.
constexpr double kFieldTolerance = 2e-3;

// Premultiplied RGBA8, rows bottom-up as GL stores them.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  Picture(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* At(int x, int y) const {
    return &rgba[(static_cast<size_t>(y) * width + x) * 4];
  }
  void Set(int x, int y, int r, int g, int b, int a) {
    uint8_t* p = At(x, y);
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
    p[3] = static_cast<uint8_t>(a);
  }
};

uint8_t Byte(double unit) {
  return static_cast<uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

// The pictures below are 960 x 540 and change only between 2 x 2 blocks, so
// a tap that lands a hair off a pixel centre still reads its block.
constexpr int kInputWidth = 960, kInputHeight = 540;

// A colour that changes along both axes differently, so a flipped or swapped
// field shows, premultiplied by `alpha`.
void PaintGradient(Picture& p, int x, int y, uint8_t alpha) {
  const double u = ((x & ~1) + 1.0) / p.width, v = ((y & ~1) + 1.0) / p.height;
  const uint8_t straight[3] = {Byte(u), Byte(0.2 + 0.7 * v), Byte(0.9 - 0.6 * u * v)};
  p.Set(x, y, fxhost::PremultiplyChannel(straight[0], alpha),
        fxhost::PremultiplyChannel(straight[1], alpha),
        fxhost::PremultiplyChannel(straight[2], alpha), alpha);
}

Picture OpaqueGradient() {
  Picture p(kInputWidth, kInputHeight);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) PaintGradient(p, x, y, 255);
  return p;
}

// Grey-ish levels rising from luma 0 to 0.3 across the picture, in three
// bands from the bottom: opaque, half transparent (premultiplied, so the key
// must look at the unpremultiplied colour), and fully transparent with a
// white colour no premultiplied picture could hold.
Picture LumaBands() {
  Picture p(kInputWidth, kInputHeight);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const double level = 0.3 * (x / 2) / (p.width / 2 - 1);
      const uint8_t straight[3] = {Byte(level * 1.1), Byte(level), Byte(level * 0.7)};
      if (y < p.height / 3) {
        p.Set(x, y, straight[0], straight[1], straight[2], 255);
      } else if (y < 2 * p.height / 3) {
        p.Set(x, y, fxhost::PremultiplyChannel(straight[0], 128),
              fxhost::PremultiplyChannel(straight[1], 128),
              fxhost::PremultiplyChannel(straight[2], 128), 128);
      } else {
        p.Set(x, y, 255, 255, 255, 0);
      }
    }
  return p;
}

// Alpha rising from 0 at the left edge to 1 at the right.
Picture AlphaRamp() {
  Picture p(kInputWidth, kInputHeight);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      PaintGradient(p, x, y, Byte(static_cast<double>(x / 2) / (p.width / 2 - 1)));
  return p;
}

Picture Transparent() { return Picture(kInputWidth, kInputHeight); }

// Opaque colour on the left half, transparent on the right.
Picture LeftHalfOpaque() {
  Picture p(kInputWidth, kInputHeight);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width / 2; ++x) p.Set(x, y, 200, 90, 40, 255);
  return p;
}

double Smoothstep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// What one input pixel adds to a field texel: its coverage in the given mask
// mode and its luma times alpha.
struct PixelTerms {
  double mask;
  double luma;
};

PixelTerms Terms(const uint8_t* p, int mode, double lumaKey) {
  const double alpha = p[3] / 255.0;
  const double y =
      alpha > 1e-4 ? (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0 / alpha : 0.0;
  double mask = 1.0;
  if (mode == 0) mask = alpha;
  if (mode == 1) mask = alpha < 1e-4 ? 0.0 : Smoothstep(lumaKey - 0.04, lumaKey + 0.04, y);
  return {mask, y * alpha};
}

// The field texel (i, j) of a picture twice the field's size: the mean over
// its 2 x 2 block.
PixelTerms BlockMean(const Picture& p, int i, int j, int mode, double lumaKey) {
  PixelTerms sum{0.0, 0.0};
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      const PixelTerms t = Terms(p.At(2 * i + dx, 2 * j + dy), mode, lumaKey);
      sum.mask += t.mask / 4;
      sum.luma += t.luma / 4;
    }
  return sum;
}

// The largest difference of one channel and where it is.
struct Worst {
  double diff = 0.0;
  int x = 0, y = 0;
  double actual = 0.0, expected = 0.0;

  void Add(int at_x, int at_y, double got, double want) {
    const double d = std::fabs(got - want);
    if (d > diff) *this = Worst{d, at_x, at_y, got, want};
  }
};

::testing::AssertionResult Within(const char* channel, const Worst& w, double tolerance) {
  if (w.diff <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << channel << " at texel (" << w.x << ", " << w.y << ") is " << w.actual
         << ", expected " << w.expected << " (tolerance " << tolerance << ")";
}

class MaskFieldTest : public gltest::EffectTest {
 protected:
  // The kit shares programs between instances on one context. One instance
  // kept initialised through the test spares every case compiling them again
  // on llvmpipe.
  void SetUp() override {
    EffectTest::SetUp();
    if (HasFatalFailure()) return;
    keepCompiled = MakeEffect(64, 36);
    ASSERT_TRUE(smallHost.Create(64, 36));
  }
  void TearDown() override {
    if (keepCompiled) keepCompiled->DeInitGL();
  }

  // An instance at the kit viewport `width` x `height`, its mask controls
  // set, initialised.
  std::unique_ptr<Glorp> MakeEffect(unsigned width, unsigned height, float edgeSmooth = 0.0f) {
    auto effect = std::make_unique<Glorp>();
    effect->FindParam("Edge_Smooth")->SetValue(edgeSmooth);
    FFGLViewportStruct viewport{0, 0, width, height};
    EXPECT_EQ(effect->InitGL(&viewport), FF_SUCCESS);
    return effect;
  }

  // A few frames of a still input: the last shows the field once the
  // temporal filters are past their warm-up.
  void Frames(Glorp& effect, const fxhost::InputTexture& input, int count = 3,
              fxhost::HostFramebuffer* host = nullptr) {
    for (int f = 0; f < count; ++f)
      ASSERT_EQ(Frame(effect, &input, host ? *host : smallHost, 1.0 + f / 60.0), FF_SUCCESS)
          << "frame " << f;
  }

  std::unique_ptr<Glorp> keepCompiled;
  // The field follows the viewport the kit was told at instantiation or
  // resize, not the GL viewport of the frame. The effect's own drawing at the
  // GL viewport is the slow part on llvmpipe, so frames go to a small host
  // framebuffer unless the test is about a real frame.
  fxhost::HostFramebuffer smallHost;
};

struct DownsampleCase {
  const char* name;
  float maskSource;
  float scope;
  float lumaKey;
  float edgeSmooth;
  int expectedMode;  // 0 alpha, 1 luma key, 2 full frame
  Picture (*picture)();
  // The picture sits in the lower left of a 1024 x 1024 texture whose margin
  // is opaque garbage.
  bool padded;
};

TEST_F(MaskFieldTest, DownsampleGivesCoverageAndLumaOfTheVisibleImage) {
  const DownsampleCase cases[] = {
      {"alpha, opaque input", 0, 1, 0.12f, 0, 0, OpaqueGradient, false},
      {"alpha, ramp", 0, 1, 0.12f, 0, 0, AlphaRamp, false},
      {"luma key 0.12", 1, 1, 0.12f, 0, 1, LumaBands, false},
      // The bands' luma runs to 0.3: a key of 0.25 keys out most of what 0.12
      // keeps, so a slider read under another name (the default) fails here.
      {"luma key 0.25", 1, 1, 0.25f, 0, 1, LumaBands, false},
      {"full frame overrides luma key", 1, 0, 0.12f, 0, 2, AlphaRamp, false},
      {"alpha, transparent", 0, 1, 0.12f, 0, 0, Transparent, false},
      // With key 0 a transparent pixel's luma 0 sits mid-ramp: only the
      // alpha test keeps it out.
      {"luma key 0, transparent", 1, 1, 0.0f, 0, 1, Transparent, false},
      {"padded input", 0, 1, 0.12f, 0, 0, LeftHalfOpaque, true},
      // The stabilised input keeps the host texture's layout, margin included.
      {"padded input, stabilised", 0, 1, 0.12f, 0.8f, 0, LeftHalfOpaque, true},
  };
  for (const DownsampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = c.picture();
    fxhost::InputTexture input;
    if (c.padded) {
      constexpr unsigned kHardware = 1024;
      Picture garbage(kHardware, kHardware);
      for (int y = 0; y < garbage.height; ++y)
        for (int x = 0; x < garbage.width; ++x)
          garbage.Set(x, y, 255, (x * 7) & 255, (y * 13) & 255, 255);
      ASSERT_TRUE(input.Upload(garbage.rgba.data(), kHardware, kHardware));
      // Same hardware size: the texture and its garbage margin are kept.
      ASSERT_TRUE(input.Upload(picture.rgba.data(), kInputWidth, kInputHeight, kHardware,
                               kHardware));
    } else {
      ASSERT_TRUE(input.Upload(picture.rgba.data(), kInputWidth, kInputHeight));
    }
    // A 480 x 270 kit viewport gives a 480 x 270 field, half the input.
    auto effect = MakeEffect(480, 270, c.edgeSmooth);
    effect->FindParam("Mask_Source")->SetValue(c.maskSource);
    effect->FindParam("Scope")->SetValue(c.scope);
    effect->FindParam("Luma_Key")->SetValue(c.lumaKey);
    Frames(*effect, input);
    EXPECT_EQ(fx::Inspect(*effect).Steps().stabiliser.Active(), c.edgeSmooth > 0.0f) << "stabiliser ran or not";

    const TexelGrid field = gltest::ReadTarget(fx::Inspect(*effect).Fields().mask.Current());
    ASSERT_EQ(field.width, kFieldWidth);
    ASSERT_EQ(field.height, 270);
    Worst mask, luma, small, large;
    double lowest = 1.0, highest = 0.0;
    for (int j = 0; j < field.height; ++j)
      for (int i = 0; i < field.width; ++i) {
        const PixelTerms want = BlockMean(picture, i, j, c.expectedMode, c.lumaKey);
        const Texel& got = field.At(i, j);
        mask.Add(i, j, got[0], want.mask);
        luma.Add(i, j, got[3], want.luma);
        lowest = std::min(lowest, want.mask);
        highest = std::max(highest, want.mask);
      }
    EXPECT_TRUE(Within("r", mask, kFieldTolerance));
    EXPECT_TRUE(Within("a", luma, kFieldTolerance));
    // A blur of a constant mask is that constant, up to the field's border.
    if (highest - lowest < 1e-9) {
      for (int j = 0; j < field.height; ++j)
        for (int i = 0; i < field.width; ++i) {
          small.Add(i, j, field.At(i, j)[1], highest);
          large.Add(i, j, field.At(i, j)[2], highest);
        }
      EXPECT_TRUE(Within("g", small, kFieldTolerance));
      EXPECT_TRUE(Within("b", large, kFieldTolerance));
    }
    effect->DeInitGL();
  }
}

// Blur of a run [lo, hi) of ones along an axis of n texels at texel i:
// taps `step` texels apart, Gaussian weights exp(-k^2 / twoSigmaSq), edge
// texels repeated past the border.
double BlurredRun(int i, int lo, int hi, int n, int radius, int step, double twoSigmaSq) {
  double sum = 0.0, weights = 0.0;
  for (int k = -radius; k <= radius; ++k) {
    const double w = std::exp(-static_cast<double>(k * k) / twoSigmaSq);
    const int t = std::clamp(i + k * step, 0, n - 1);
    sum += (t >= lo && t < hi) ? w : 0.0;
    weights += w;
  }
  return sum / weights;
}

TEST_F(MaskFieldTest, BlursOfASmallSquareFallOffSymmetrically) {
  // A 12 x 12-texel square in the middle of a 480 x 270 field: texels
  // 234..245 and 129..140, so texel i mirrors 479 - i and row j 269 - j.
  constexpr int kLo[2] = {234, 129}, kHi[2] = {246, 141};
  Picture picture(kInputWidth, kInputHeight);
  for (int y = 2 * kLo[1]; y < 2 * kHi[1]; ++y)
    for (int x = 2 * kLo[0]; x < 2 * kHi[0]; ++x) picture.Set(x, y, 255, 255, 255, 255);
  fxhost::InputTexture input;
  ASSERT_TRUE(input.Upload(picture.rgba.data(), kInputWidth, kInputHeight));
  auto effect = MakeEffect(480, 270);
  Frames(*effect, input);
  const TexelGrid field = gltest::ReadTarget(fx::Inspect(*effect).Fields().mask.Current());
  ASSERT_EQ(field.height, 270);

  const int w = field.width, h = field.height;
  Worst small, large, mirrorX, mirrorY;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const Texel& t = field.At(i, j);
      // The square is separable, so each 2D blur is the product of its runs.
      small.Add(i, j, t[1],
                BlurredRun(i, kLo[0], kHi[0], w, 4, 1, 8.0) *
                    BlurredRun(j, kLo[1], kHi[1], h, 4, 1, 8.0));
      large.Add(i, j, t[2],
                BlurredRun(i, kLo[0], kHi[0], w, 21, 1, 288.0) *
                    BlurredRun(j, kLo[1], kHi[1], h, 21, 1, 288.0));
      for (int ch = 1; ch <= 2; ++ch) {
        mirrorX.Add(i, j, t[ch], field.At(w - 1 - i, j)[ch]);
        mirrorY.Add(i, j, t[ch], field.At(i, h - 1 - j)[ch]);
      }
    }
  EXPECT_TRUE(Within("g", small, kFieldTolerance));
  EXPECT_TRUE(Within("b", large, kFieldTolerance));
  // Mirrored texels see their taps land off-centre on opposite sides.
  EXPECT_TRUE(Within("g, b left-right", mirrorX, kFieldTolerance));
  EXPECT_TRUE(Within("g, b up-down", mirrorY, kFieldTolerance));

  // Away from the square, along its middle row and column: never rising,
  // the small blur gone 4 texels out (its reach), the large one still there.
  for (int axis = 0; axis < 2; ++axis) {
    SCOPED_TRACE(axis == 0 ? "middle row" : "middle column");
    auto at = [&](int d) {
      return axis == 0 ? field.At(kHi[0] - 1 + d, kLo[1] + 6) : field.At(kLo[0] + 6, kHi[1] - 1 + d);
    };
    for (int d = 1; d < 30; ++d) {
      EXPECT_LE(at(d)[1], at(d - 1)[1] + 1e-3) << "g rises at " << d << " texels out";
      EXPECT_LE(at(d)[2], at(d - 1)[2] + 1e-3) << "b rises at " << d << " texels out";
    }
    EXPECT_GT(at(4)[1], 0.01f);
    EXPECT_LT(at(5)[1], 1e-3f);
    EXPECT_GT(at(12)[2], 0.01f);
  }
  effect->DeInitGL();
}

struct FieldSizeCase {
  unsigned width;
  unsigned height;
  int fieldHeight;
};

TEST_F(MaskFieldTest, FieldSizeFollowsTheKitViewportAspect) {
  const FieldSizeCase cases[] = {
      {1920, 1080, 270}, {3840, 1080, 135}, {1080, 1920, 853},
      {854, 480, 270},   {8000, 100, 16},   {0, 0, 480},  // 0 x 0 counts as 1 x 1
  };
  const Picture picture = LeftHalfOpaque();
  fxhost::InputTexture input;
  ASSERT_TRUE(input.Upload(picture.rgba.data(), kInputWidth, kInputHeight));
  auto check = [](const Glorp& effect, int fieldHeight) {
    const fx::FieldGroup& f = fx::Inspect(effect).Fields();
    const fx::RenderTarget* group[] = {&f.rawA,           &f.rawB,
                                       &f.mask.target[0], &f.mask.target[1],
                                       &f.motion.target[0], &f.motion.target[1],
                                       &f.physics.field[0], &f.physics.field[1],
                                       &f.physics.spring[0], &f.physics.spring[1]};
    for (const fx::RenderTarget* t : group) {
      EXPECT_EQ(t->Width(), kFieldWidth);
      EXPECT_EQ(t->Height(), fieldHeight);
    }
  };
  for (const FieldSizeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    auto effect = MakeEffect(c.width, c.height);
    Frames(*effect, input, 1);
    check(*effect, c.fieldHeight);
    effect->DeInitGL();
  }

  SCOPED_TRACE("resize from 1920x1080 to 1080x1920");
  auto effect = MakeEffect(1920, 1080);
  Frames(*effect, input, 1);
  FFGLViewportStruct portrait{0, 0, 1080, 1920};
  ASSERT_EQ(effect->Resize(&portrait), FF_SUCCESS);
  Frames(*effect, input, 1);
  check(*effect, 853);
  effect->DeInitGL();
  const fx::FieldGroup& f = fx::Inspect(*effect).Fields();
  EXPECT_FALSE(f.rawA.Exists() || f.physics.field[0].Exists() || f.physics.spring[1].Exists() ||
               f.physics.both[0] || f.physics.both[1])
      << "the field targets outlived Clean";
}

// Writes a field channel and its difference from the reference as grey PNGs,
// top row first, for a person to look at.
void WriteChannelImages(const TexelGrid& field, const std::vector<double>& reference,
                        const std::string& stem) {
  fxhost::Image actual(field.width, field.height), diff(field.width, field.height);
  for (int j = 0; j < field.height; ++j)
    for (int i = 0; i < field.width; ++i) {
      const double r = field.At(i, j)[0];
      const double d = std::fabs(r - reference[static_cast<size_t>(j) * field.width + i]);
      const uint8_t a = Byte(r), b = Byte(d * 4.0);  // differences x4 to be seen
      uint8_t* pa = actual.At(i, field.height - 1 - j);
      uint8_t* pd = diff.At(i, field.height - 1 - j);
      std::fill_n(pa, 3, a);
      std::fill_n(pd, 3, b);
      pa[3] = pd[3] = 255;
    }
  std::string error;
  for (const auto& [image, suffix] : {std::pair{&actual, "-actual.png"}, {&diff, "-diff.png"}}) {
    const std::string path = std::string(QIV_TEST_OUTPUT_DIR) + "/" + stem + suffix;
    std::remove(path.c_str());
    if (fxhost::WritePng(path, *image, &error))
      std::printf("wrote %s\n", path.c_str());
    else
      ADD_FAILURE() << error;
  }
}

// A frame of the shared footage (854 x 480, straight alpha, top row first)
// into `frame`.
void ReadFootage(const char* file, fxhost::Image* frame) {
  std::string error;
  ASSERT_TRUE(fxhost::ReadPng(std::string(QIV_FOOTAGE_DIR "/") + file, frame, &error)) << error;
  ASSERT_EQ(frame->width, 854);
  ASSERT_EQ(frame->height, 480);
}

TEST_F(MaskFieldTest, FootageMaskMatchesItsAlphaBoxDownsampled) {
  if (!fxhost::PngSupported()) GTEST_SKIP() << "built without libpng";
  fxhost::Image frame;
  ASSERT_NO_FATAL_FAILURE(ReadFootage("00000.png", &frame));
  fxhost::PremultiplyAlpha(frame);
  fxhost::InputTexture input;
  ASSERT_TRUE(input.Upload(fxhost::FlippedRows(frame).pixels.data(), 854, 480));
  fxhost::HostFramebuffer fb;
  ASSERT_TRUE(fb.Create(854, 480));
  auto effect = MakeEffect(854, 480);
  Frames(*effect, input, 1, &fb);
  const TexelGrid field = gltest::ReadTarget(fx::Inspect(*effect).Fields().mask.Current());
  ASSERT_EQ(field.width, kFieldWidth);
  ASSERT_EQ(field.height, 270);

  // The frame's alpha averaged over each texel's footprint, partial pixels
  // weighted by the part they cover.
  const double sx = 854.0 / field.width, sy = 480.0 / field.height;
  auto alpha = [&](int x, int y) { return frame.At(x, frame.height - 1 - y)[3] / 255.0; };
  auto overlap = [](double lo, double hi, int pixel) {
    return std::max(0.0, std::min(hi, pixel + 1.0) - std::max(lo, static_cast<double>(pixel)));
  };
  std::vector<double> reference(static_cast<size_t>(field.width) * field.height);
  Worst interior;
  double edgeWorst = 0.0;
  int edgeTexels = 0;
  for (int j = 0; j < field.height; ++j)
    for (int i = 0; i < field.width; ++i) {
      const double x0 = i * sx, x1 = x0 + sx, y0 = j * sy, y1 = y0 + sy;
      double sum = 0.0, lowest = 1.0, highest = 0.0;
      // One pixel beyond the footprint on every side: what the bilinear
      // taps can reach.
      for (int y = static_cast<int>(y0) - 1; y <= static_cast<int>(y1) + 1; ++y)
        for (int x = static_cast<int>(x0) - 1; x <= static_cast<int>(x1) + 1; ++x) {
          const double a = alpha(std::clamp(x, 0, 853), std::clamp(y, 0, 479));
          sum += a * overlap(x0, x1, x) * overlap(y0, y1, y);
          lowest = std::min(lowest, a);
          highest = std::max(highest, a);
        }
      const double want = sum / (sx * sy);
      reference[static_cast<size_t>(j) * field.width + i] = want;
      const double got = field.At(i, j)[0];
      if (highest - lowest < 1e-9) {
        interior.Add(i, j, got, want);
      } else {
        edgeWorst = std::max(edgeWorst, std::fabs(got - want));
        ++edgeTexels;
      }
    }
  // Where everything the taps can reach agrees, taps and box agree exactly.
  EXPECT_TRUE(Within("r (interior)", interior, kFieldTolerance));
  // Near an edge the four bilinear taps (two overlapping tents per axis,
  // reaching 1.45 pixels out) weigh the pixels slightly differently from the
  // box (flat, reaching 0.89). Over every texel phase of 854 x 480 into
  // 480 x 270 the weights that differ add up to at most 0.0546, the most any
  // pattern of hard alpha can make of them.
  EXPECT_LE(edgeWorst, 0.0546 + kFieldTolerance) << "over " << edgeTexels << " edge texels";
  if (HasFailure()) WriteChannelImages(field, reference, "mask_field_footage");
  effect->DeInitGL();
}

// The large blur is a Gaussian of sigma 12 texels over +-21, every texel
// weighed. On the footage through "Luma Key" (the dancer opaque over black, her
// dark clothes below the key) the mask is full of single-texel holes; taps 3
// texels apart picked some of them and missed their neighbours, a lattice of
// that pitch in b (0.035 off here).
TEST_F(MaskFieldTest, FootageLargeBlurIsAGaussianOfANoisyMask) {
  if (!fxhost::PngSupported()) GTEST_SKIP() << "built without libpng";
  fxhost::Image frame;
  ASSERT_NO_FATAL_FAILURE(ReadFootage("00020.png", &frame));
  for (size_t i = 0; i < frame.pixels.size(); i += 4) frame.pixels[i + 3] = 255;
  fxhost::InputTexture input;
  ASSERT_TRUE(input.Upload(fxhost::FlippedRows(frame).pixels.data(), 854, 480));
  auto effect = MakeEffect(854, 480);
  effect->FindParam("Mask_Source")->SetValue(1.0f);
  effect->FindParam("Luma_Key")->SetValue(0.3f);
  Frames(*effect, input, 1);
  const TexelGrid field = gltest::ReadTarget(fx::Inspect(*effect).Fields().mask.Current());
  ASSERT_EQ(field.width, kFieldWidth);
  ASSERT_EQ(field.height, 270);

  // The same Gaussian of the field's own mask, in double: along the rows,
  // then down the columns, the border texel repeated.
  const int w = field.width, h = field.height;
  auto blur = [](const std::vector<double>& in, int n, int stride, int lines, int lineStride) {
    std::vector<double> out(in.size());
    for (int l = 0; l < lines; ++l)
      for (int i = 0; i < n; ++i) {
        double sum = 0.0, weights = 0.0;
        for (int k = -21; k <= 21; ++k) {
          const double wk = std::exp(-k * k / 288.0);
          sum += wk * in[static_cast<size_t>(l) * lineStride + std::clamp(i + k, 0, n - 1) * stride];
          weights += wk;
        }
        out[static_cast<size_t>(l) * lineStride + i * stride] = sum / weights;
      }
    return out;
  };
  std::vector<double> mask(static_cast<size_t>(w) * h);
  int holes = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      mask[static_cast<size_t>(j) * w + i] = field.At(i, j)[0];
      holes += field.At(i, j)[0] < 0.5f && i > 0 && field.At(i - 1, j)[0] > 0.5f &&
               i + 1 < w && field.At(i + 1, j)[0] > 0.5f;
    }
  EXPECT_GT(holes, 10) << "the key leaves few holes: not the noisy mask this case is about";
  const std::vector<double> large = blur(blur(mask, w, 1, h, w), h, w, w, 1);
  Worst worst;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) worst.Add(i, j, field.At(i, j)[2], large[static_cast<size_t>(j) * w + i]);
  EXPECT_TRUE(Within("b", worst, kFieldTolerance));
  effect->DeInitGL();
}

}  // namespace
