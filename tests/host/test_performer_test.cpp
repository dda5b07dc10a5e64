// The built-in test performer: deterministic, keyed, framed, and moving as its
// script says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/hostlib/Image.h"
#include "tools/hostlib/Png.h"
#include "tools/hostlib/TestPerformer.h"

namespace fxhost {
namespace {

// Renders performer frames and checks them by reading pixels: alpha coverage, luma, and byte
// comparison between frames. The PerformerInfo rectangles and offsets reported for the same times
// show where the figure should be, so picture and description check each other. Most tests use
// this 854 x 480 size, on which their pixel thresholds depend.
constexpr int kW = 854, kH = 480;

int Alpha(const Image& image, int x, int y) { return image.At(x, y)[3]; }

// Compares all four channels, so a change in alpha alone also counts. Both images must contain (x,
// y).
bool SamePixel(const Image& a, const Image& b, int x, int y) {
  return std::equal(a.At(x, y), a.At(x, y) + 4, b.At(x, y));
}

// The weights add up to 1, so the result stays in 0..255. Alpha is ignored, so premultiplied edge
// pixels would read too dark; callers should pass opaque ones.
double Luma(const std::uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

// The smallest rectangle holding every pixel with alpha > 0.
PixelRect CoveredRect(const Image& image) {
  // Starts inside out so that the first covered pixel sets all four sides. An image with no
  // covered pixel returns it unchanged, with x0 = width and x1 = 0.
  PixelRect r{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (Alpha(image, x, y) == 0) continue;
      r.x0 = std::min(r.x0, x);
      r.y0 = std::min(r.y0, y);
      // The right and bottom sides are exclusive: a single pixel at x = 10 gives x0 = 10 and x1 =
      // 11.
      r.x1 = std::max(r.x1, x + 1);
      r.y1 = std::max(r.y1, y + 1);
    }
  }
  return r;
}

// Walks the half-open rectangle without clipping it, so it must lie inside both images.
std::size_t CountDifferentIn(const Image& a, const Image& b, const PixelRect& r) {
  std::size_t n = 0;
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) n += SamePixel(a, b, x, y) ? 0 : 1;
  }
  return n;
}

TEST(TestPerformerTest, PhasesFollowTheScript) {
  // Times on and just before each boundary show that a boundary belongs to the phase it starts.
  // Others wrap around the six-second loop: 8.5 becomes 2.5, -0.5 becomes 5.5, and 604 becomes 4.0
  // after 100 loops.
  struct Case {
    double t;
    PerformerPhase phase;
  } cases[] = {
      {0.0, PerformerPhase::Swing},   {1.99, PerformerPhase::Swing},
      {2.0, PerformerPhase::Step},    {3.49, PerformerPhase::Step},
      {3.5, PerformerPhase::Pause},   {4.99, PerformerPhase::Pause},
      {5.0, PerformerPhase::Return},  {5.99, PerformerPhase::Return},
      {6.0, PerformerPhase::Swing},   {8.5, PerformerPhase::Step},
      {-0.5, PerformerPhase::Return}, {-6.0, PerformerPhase::Swing},
      {600.0 + 4.0, PerformerPhase::Pause},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PerformerPhaseAt(c.t), c.phase) << "t=" << c.t;
    EXPECT_EQ(DescribeTestPerformer(c.t, kW, kH).phase, c.phase) << "t=" << c.t;
  }
  const PerformerInfo info = DescribeTestPerformer(2.75, kW, kH);
  EXPECT_DOUBLE_EQ(info.phaseStart, 2.0);
  EXPECT_DOUBLE_EQ(info.phaseEnd, 3.5);
  // (2.75 - 2.0) / (3.5 - 2.0) = 0.5.
  EXPECT_NEAR(info.phaseProgress, 0.5, 1e-12);
  EXPECT_STREQ(PerformerPhaseName(PerformerPhase::Pause), "pause");
  EXPECT_NEAR(PerformerLoopTime(-0.5), 5.5, 1e-12);
}

TEST(TestPerformerTest, IsDeterministicAndLoops) {
  const Image a = RenderTestPerformer(0.7, kW, kH);
  const Image b = RenderTestPerformer(0.7, kW, kH);
  ASSERT_EQ(a.width, kW);
  ASSERT_EQ(a.height, kH);
  EXPECT_EQ(a, b);
  // Adding the loop length can disturb the last bits of 0.7 once it is wrapped back, yet the
  // frames must still match byte for byte.
  EXPECT_EQ(RenderTestPerformer(0.7 + kPerformerLoopSeconds, kW, kH), a);
  EXPECT_EQ(RenderTestPerformer(-0.5, 320, 180), RenderTestPerformer(5.5, 320, 180));
  // Without this, a renderer that ignored the time would pass the comparisons above.
  EXPECT_NE(RenderTestPerformer(0.2, kW, kH), a);
  EXPECT_TRUE(RenderTestPerformer(1.0, 0, 10).Empty());
  EXPECT_TRUE(RenderTestPerformer(1.0, 10, -1).Empty());
}

TEST(TestPerformerTest, IsKeyedAndPremultiplied) {
  for (double t : {0.0, 0.5, 2.75, 4.0}) {
    const Image image = RenderTestPerformer(t, kW, kH);
    std::size_t inside = 0, edge = 0, covered = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const std::uint8_t* p = image.At(x, y);
        // Premultiplied colour can't exceed its alpha, which also forces clear pixels to be black.
        ASSERT_LE(p[0], p[3]);
        ASSERT_LE(p[1], p[3]);
        ASSERT_LE(p[2], p[3]);
        if (p[3] == 0) continue;
        ++covered;
        if (p[3] == 255) {
          ++inside;
        } else {
          ++edge;
        }
      }
    }
    // The frame has 409,920 pixels, so the limits below allow roughly 12,300 to 82,000 covered
    // ones.
    const double coverage = double(covered) / (kW * kH);
    EXPECT_GT(coverage, 0.03) << "t=" << t;
    EXPECT_LT(coverage, 0.20) << "t=" << t;
    EXPECT_GT(edge, 0u);
    EXPECT_LT(edge, inside / 5) << "the edge is a thin band";
  }
}

TEST(TestPerformerTest, EdgeIsOneToTwoPixelsWide) {
  const Image image = RenderTestPerformer(0.5, kW, kH);
  // Every partly covered pixel has an opaque pixel within 2 px, and, but in
  // the few creases where two parts nearly touch (arm against trunk), a clear
  // one too.
  int soft = 0, crease = 0;
  // The margin of 2 keeps the 5 x 5 neighbourhood below inside the image.
  for (int y = 2; y < kH - 2; ++y) {
    for (int x = 2; x < kW - 2; ++x) {
      const int a = Alpha(image, x, y);
      if (a == 0 || a == 255) continue;
      bool clear = false, opaque = false;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          const int n = Alpha(image, x + dx, y + dy);
          clear |= n == 0;
          opaque |= n == 255;
        }
      }
      EXPECT_TRUE(opaque) << "soft pixel at " << x << "," << y << " alpha " << a;
      ++soft;
      // A soft pixel with no clear neighbour lies between parts instead of on the outline.
      crease += clear ? 0 : 1;
    }
  }
  EXPECT_GT(soft, 500);
  // Integer division: with 1000 soft pixels, at most 9 may be creases.
  EXPECT_LT(crease, soft / 100);
}

TEST(TestPerformerTest, FramedOnTheLowerPartAndCentred) {
  PerformerInfo info;
  const Image image = RenderTestPerformer(0.0, kW, kH, &info);
  const PixelRect covered = CoveredRect(image);
  // About 80 % of the height, soles at 92 %.
  EXPECT_NEAR(covered.Height(), 0.80 * kH, 0.03 * kH);
  // 0.92 * 480 = 441.6, compared with the exclusive bottom side of the covered area.
  EXPECT_NEAR(covered.y1, 0.92 * kH, 3);
  EXPECT_GT(covered.y0, 0.08 * kH);
  // At rest the trunk is on the centre line.
  EXPECT_NEAR((info.torso.x0 + info.torso.x1) / 2.0, kW / 2.0, 2.0);
  // 0.8 * 480 = 384 px, the unit in which the step length is given further down.
  EXPECT_NEAR(info.pixelsPerBodyHeight, 0.8 * kH, 1e-9);
  // The reported body rectangle holds every covered pixel, tightly.
  EXPECT_LE(info.body.x0, covered.x0);
  EXPECT_LE(info.body.y0, covered.y0);
  EXPECT_GE(info.body.x1, covered.x1);
  EXPECT_GE(info.body.y1, covered.y1);
  EXPECT_LE(covered.x0 - info.body.x0, 3);
  EXPECT_LE(info.body.y1 - covered.y1, 3);
}

TEST(TestPerformerTest, StaysInsideTheFrameAndKeepsProportions) {
  // The trunk's shape (width / height) is the same at every aspect ratio.
  const double reference = [] {
    // The resting trunk at 854 x 480 sets the ratio that the other sizes are held to.
    const PerformerInfo i = DescribeTestPerformer(0.0, kW, kH);
    return double(i.torso.Width()) / i.torso.Height();
  }();
  const int sizes[][2] = {{kW, kH}, {480, 854}, {1920, 480}, {512, 512}, {300, 1000}, {160, 90}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    const PerformerInfo rest = DescribeTestPerformer(0.0, w, h);
    // The rectangle has whole-pixel sides, so rounding shifts the ratio most in the smallest
    // frames; the tolerance leaves room for that.
    EXPECT_NEAR(double(rest.torso.Width()) / rest.torso.Height(), reference, 0.06)
        << w << "x" << h;
    // 0.25 is exact in binary, so the samples fall on 0, 0.25 and so on up to 5.75 without drift,
    // reaching all four phases.
    for (double t = 0.0; t < kPerformerLoopSeconds; t += 0.25) {
      const Image image = RenderTestPerformer(t, w, h);
      // A figure cut off by the frame would leave covered pixels on the outermost rows or columns,
      // so these must be clear.
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(Alpha(image, x, 0), 0) << w << "x" << h << " t=" << t;
        ASSERT_EQ(Alpha(image, x, h - 1), 0) << w << "x" << h << " t=" << t;
      }
      for (int y = 0; y < h; ++y) {
        ASSERT_EQ(Alpha(image, 0, y), 0) << w << "x" << h << " t=" << t;
        ASSERT_EQ(Alpha(image, w - 1, y), 0) << w << "x" << h << " t=" << t;
      }
    }
  }
}

TEST(TestPerformerTest, BodyHasLumaGradients) {
  PerformerInfo info;
  const Image image = RenderTestPerformer(1.0, kW, kH, &info);
  std::vector<double> lumas;
  int steps = 0, pairs = 0;
  for (int y = info.torso.y0; y < info.torso.y1; ++y) {
    for (int x = info.torso.x0; x + 1 < info.torso.x1; ++x) {
      // Both pixels must be opaque; otherwise the fading edge would count as texture.
      if (Alpha(image, x, y) != 255 || Alpha(image, x + 1, y) != 255) continue;
      lumas.push_back(Luma(image.At(x, y)));
      ++pairs;
      steps += std::fabs(Luma(image.At(x, y)) - Luma(image.At(x + 1, y))) >= 1.0 ? 1 : 0;
    }
  }
  // Stops the test here if too few pairs were found, which also keeps the divisions below from
  // dividing by zero.
  ASSERT_GT(pairs, 5000);
  double mean = 0.0, var = 0.0;
  for (double l : lumas) mean += l;
  mean /= double(lumas.size());
  for (double l : lumas) var += (l - mean) * (l - mean);
  const double stddev = std::sqrt(var / double(lumas.size()));
  EXPECT_GT(stddev, 12.0) << "shading and pattern vary the luma";
  EXPECT_GT(double(steps) / pairs, 0.3) << "neighbouring pixels differ: a texture";
  EXPECT_GT(mean, 40.0);
  EXPECT_LT(mean, 220.0);
}

TEST(TestPerformerTest, OnlyTheArmMovesDuringTheSwing) {
  PerformerInfo i0, i1;
  const Image rest = RenderTestPerformer(0.0, kW, kH, &i0);
  // These times avoid t = 1, where the arm is back at rest and the angle check would fail.
  for (double t : {0.25, 0.5, 1.5}) {
    const Image swung = RenderTestPerformer(t, kW, kH, &i1);
    EXPECT_EQ(i1.phase, PerformerPhase::Swing);
    EXPECT_GT(i1.armAngleDegrees, i0.armAngleDegrees + 30.0);
    EXPECT_NE(i1.swingingArm, i0.swingingArm) << "t=" << t;
    EXPECT_EQ(i1.torso, i0.torso) << "t=" << t;
    EXPECT_EQ(i1.bodyOffsetX, 0.0);
    EXPECT_EQ(i1.bodyOffsetY, 0.0);
    // Every changed pixel is on the arm, where it was or where it is now.
    std::size_t changed = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (SamePixel(rest, swung, x, y)) continue;
        ++changed;
        // The arm uncovers pixels where it was and covers others where it is now, so either
        // rectangle may explain a change.
        ASSERT_TRUE(i0.swingingArm.Contains(x, y) || i1.swingingArm.Contains(x, y))
            << "pixel " << x << "," << y << " changed off the arm at t=" << t;
      }
    }
    // Proves the arm really moved; two equal frames would pass the loop above.
    EXPECT_GT(changed, 2000u) << "t=" << t;
    // The trunk away from the arm is untouched.
    std::size_t torsoPixels = 0;
    for (int y = i0.torso.y0; y < i0.torso.y1; ++y) {
      for (int x = i0.torso.x0; x < i0.torso.x1; ++x) {
        if (i0.swingingArm.Contains(x, y) || i1.swingingArm.Contains(x, y)) continue;
        ++torsoPixels;
        ASSERT_TRUE(SamePixel(rest, swung, x, y));
      }
    }
    // Makes sure that skipping the arm's rectangles left enough trunk to compare.
    EXPECT_GT(torsoPixels, 10000u);
  }
  // The swing goes out and comes back: at t = 1 the arm is at rest again.
  EXPECT_EQ(RenderTestPerformer(1.0, kW, kH), rest);
}

TEST(TestPerformerTest, NothingMovesDuringThePause) {
  const Image first = RenderTestPerformer(3.5, kW, kH);
  // 4.999 is just short of the boundary at 5.0, where the return begins.
  for (double t : {3.75, 4.0, 4.5, 4.999}) {
    EXPECT_EQ(RenderTestPerformer(t, kW, kH), first) << "t=" << t;
    EXPECT_EQ(DescribeTestPerformer(t, kW, kH).phase, PerformerPhase::Pause);
  }
}

TEST(TestPerformerTest, TheBodyTranslatesDuringTheStep) {
  const PerformerInfo before = DescribeTestPerformer(2.0, kW, kH);
  const PerformerInfo after = DescribeTestPerformer(3.5, kW, kH);
  // A quarter of the 384 px body height. Left is negative x, so the offset must change by -96.
  const double step = kPerformerStepBodyHeights * before.pixelsPerBodyHeight;  // 96 px here
  ASSERT_NEAR(step, 96.0, 1e-9);
  EXPECT_NEAR(after.bodyOffsetX - before.bodyOffsetX, -step, 1e-9);
  EXPECT_NEAR(after.torso.x0 - before.torso.x0, -step, 1.0);
  EXPECT_EQ(after.torso.Width(), before.torso.Width());
  EXPECT_EQ(after.torso.y0, before.torso.y0);

  // The trunk moves left steadily through the step.
  int lastX = before.torso.x0;
  // Repeated adding of 0.1 gathers rounding error, but the loop condition keeps t below 3.5 and so
  // inside the step.
  for (double t = 2.1; t < 3.5; t += 0.1) {
    const PerformerInfo i = DescribeTestPerformer(t, kW, kH);
    EXPECT_EQ(i.phase, PerformerPhase::Step);
    EXPECT_LE(i.torso.x0, lastX) << "t=" << t;
    lastX = i.torso.x0;
  }
  const PerformerInfo mid = DescribeTestPerformer(2.75, kW, kH);
  // The loop above also accepts a trunk that stands still. Halfway through, it must be more than
  // 20 px from both ends.
  EXPECT_LT(mid.torso.x0, before.torso.x0 - 20);
  EXPECT_GT(mid.torso.x0, after.torso.x0 + 20);

  // The whole figure after the step is the rest figure moved 96 px left.
  const Image rest = RenderTestPerformer(2.0, kW, kH);
  const Image moved = RenderTestPerformer(3.5, kW, kH);
  const int shift = static_cast<int>(std::lround(step));
  int worst = 0;
  for (int y = 0; y < kH; ++y) {
    // Column x of the moved frame matches column x + 96 at rest, so x stops at 757 to keep the
    // read inside the image.
    for (int x = 0; x + shift < kW; ++x) {
      const std::uint8_t* a = rest.At(x + shift, y);
      const std::uint8_t* b = moved.At(x, y);
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
    }
  }
  // Two levels of difference per channel leave room for rounding in the shifted drawing.
  EXPECT_LE(worst, 2);
  // Shows that the two frames differ before shifting, so the match above comes from real movement.
  EXPECT_GT(CountDifferentIn(rest, moved, before.body), 5000u);

  // And the return step brings it back to the start of the loop.
  const PerformerInfo end = DescribeTestPerformer(6.0 - 1e-6, kW, kH);
  EXPECT_EQ(end.phase, PerformerPhase::Return);
  EXPECT_NEAR(end.bodyOffsetX, 0.0, 1e-3);
  EXPECT_EQ(end.torso, DescribeTestPerformer(0.0, kW, kH).torso);
}

TEST(TestPerformerTest, SavesFramesToLookAt) {
  const std::filesystem::path dir = std::filesystem::path(QIV_TEST_OUTPUT_DIR) / "performer";
  std::filesystem::create_directories(dir);
  // The landscape shots cover every phase, and the last one repeats the swing in portrait.
  struct Shot {
    double t;
    int w, h;
  } shots[] = {{0.0, kW, kH}, {0.5, kW, kH}, {2.75, kW, kH}, {4.0, kW, kH}, {5.5, kW, kH},
               {0.5, 480, 854}};
  for (const Shot& s : shots) {
    Image frame = RenderTestPerformer(s.t, s.w, s.h);
    UnpremultiplyAlpha(frame);  // PNG holds straight alpha
    char name[64];
    std::snprintf(name, sizeof name, "performer_%dx%d_t%.2f.png", s.w, s.h, s.t);
    const std::string path = (dir / name).string();
    // Removes the file of an earlier run, so the read below can only see what this run wrote.
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(WritePng(path, frame, &error)) << error;
    Image back;
    ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
    EXPECT_EQ(back, frame);
    PremultiplyAlpha(back);
    // Dividing by alpha and multiplying again both round to 8 bits; the result must still equal a
    // fresh render exactly.
    EXPECT_EQ(back, RenderTestPerformer(s.t, s.w, s.h)) << "premultiplied survives the file";
  }
}

}  // namespace
}  // namespace fxhost
