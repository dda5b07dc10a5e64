// Qiv Glorp's coat on the shared footage of a keyed dancer (arms and shins far
// thinner than the built-in performer's), at the default settings a new user
// sees: the rim tube must run along the real outline without filling limbs or
// bridging them, the large blur must not alias the mask's noise into stripes,
// a hard key must get a soft edge, and a reduced render scale must leave
// nothing of the body's past behind.
//
// Every measure is taken at 854 x 480, the dancer's frames 20 and 40 (she
// turns with arms out), from short runs that play the frames before them.
// Pictures are written to QIV_TEST_OUTPUT_DIR/footage_look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/Image.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/Png.h"

namespace {

using fxhost::Image;
using Params = std::vector<std::pair<std::string, float>>;
using Mask = std::vector<bool>;

constexpr int kW = 854, kH = 480;
constexpr int kWarm = 6;  // frames played before each measured frame

// What the dancer's frames become before they are handed over.
enum class Copy {
  keyed,     // as they are: a hard 0/255 key
  mirrored,  // left and right swapped
  smaller,   // at 60 % of her size, in the middle of a transparent frame
  smooth,    // the key blurred over a few pixels: a mask without noise
  unkeyed,   // opaque: her straight colour over black, for "Luma Key"
};

const char* Name(Copy c) {
  switch (c) {
    case Copy::keyed: return "keyed";
    case Copy::mirrored: return "mirrored";
    case Copy::smaller: return "smaller";
    case Copy::smooth: return "smooth";
    case Copy::unkeyed: return "unkeyed";
  }
  return "?";
}

// Straight-alpha RGBA at (x, y) of `frame`, bilinear, for resampling.
void Sample(const Image& frame, double x, double y, double out[4]) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  for (int c = 0; c < 4; ++c) out[c] = 0.0;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const int xx = std::clamp(x0 + i, 0, frame.width - 1);
      const int yy = std::clamp(y0 + j, 0, frame.height - 1);
      const double w = (i ? fx : 1.0 - fx) * (j ? fy : 1.0 - fy);
      const uint8_t* p = frame.At(xx, yy);
      for (int c = 0; c < 4; ++c) out[c] += w * p[c];
    }
}

// The copy of a straight-alpha frame, still straight alpha.
Image MakeCopy(const Image& frame, Copy copy) {
  Image out = frame;
  const int w = frame.width, h = frame.height;
  switch (copy) {
    case Copy::keyed: break;
    case Copy::mirrored:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::copy_n(frame.At(w - 1 - x, y), 4, out.At(x, y));
      break;
    case Copy::smaller: {
      constexpr double kScale = 0.6;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const double sx = (x + 0.5 - w / 2.0) / kScale + w / 2.0 - 0.5;
          const double sy = (y + 0.5 - h / 2.0) / kScale + h / 2.0 - 0.5;
          uint8_t* p = out.At(x, y);
          if (sx < 0 || sy < 0 || sx > w - 1 || sy > h - 1) {
            std::fill_n(p, 4, 0);
            continue;
          }
          double s[4];
          Sample(frame, sx, sy, s);
          // A hard key again, as a keyer hands it over.
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::lround(s[c]));
          p[3] = s[3] >= 127.5 ? 255 : 0;
        }
      break;
    }
    case Copy::smooth: {
      // A box of 7 x 7 pixels over the alpha: the outline's position stays,
      // its steps and single-pixel noise are gone.
      constexpr int r = 3;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int sum = 0;
          for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
              sum += frame.At(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1))[3];
          out.At(x, y)[3] = static_cast<uint8_t>((sum + 24) / 49);
        }
      break;
    }
    case Copy::unkeyed:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint8_t* p = out.At(x, y);
          if (p[3] == 0) std::fill_n(p, 3, 0);
          p[3] = 255;
        }
      break;
  }
  return out;
}

// How a run plays the dancer: an instance at `scale` of kW x kH per measured
// frame plays the kWarm frames before it and the frame itself at 30 fps, then
// `leave` frames of an empty input.
struct Play {
  Copy copy = Copy::keyed;
  Params params;
  int leave = 0;
};

// The masks of the input under each output pixel's centre: its opaque body
// (alpha at least half) and everything it covers at all (alpha above 0).
struct InputMasks {
  Mask body;
  Mask any;
};

// Squared distance of each pixel to the nearest set pixel of `mask`, up to
// (limit + 1)^2: exact, along the rows first and then down the columns.
std::vector<int> SquaredDistance(const Mask& mask, int limit) {
  const int far = (limit + 1) * (limit + 1);
  std::vector<int> row(mask.size(), far), out(mask.size(), far);
  for (int y = 0; y < kH; ++y) {
    int last = -100000;
    for (int x = 0; x < kW; ++x) {
      if (mask[static_cast<size_t>(y) * kW + x]) last = x;
      row[static_cast<size_t>(y) * kW + x] = std::min(far, (x - last) * (x - last));
    }
    last = 100000;
    for (int x = kW - 1; x >= 0; --x) {
      if (mask[static_cast<size_t>(y) * kW + x]) last = x;
      int& r = row[static_cast<size_t>(y) * kW + x];
      r = std::min(r, std::min(far, (last - x) * (last - x)));
    }
  }
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      int best = far;
      for (int dy = -limit; dy <= limit; ++dy) {
        const int yy = y + dy;
        if (yy < 0 || yy >= kH) continue;
        best = std::min(best, row[static_cast<size_t>(yy) * kW + x] + dy * dy);
      }
      out[static_cast<size_t>(y) * kW + x] = best;
    }
  return out;
}

// The body's outline: body pixels with a 4-neighbour outside it.
Mask Outline(const Mask& body) {
  Mask out(body.size(), false);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!body[static_cast<size_t>(y) * kW + x]) continue;
      const int n[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& p : n)
        if (p[0] >= 0 && p[1] >= 0 && p[0] < kW && p[1] < kH &&
            !body[static_cast<size_t>(p[1]) * kW + p[0]])
          out[static_cast<size_t>(y) * kW + x] = true;
    }
  return out;
}

int Count(const Mask& m) { return static_cast<int>(std::count(m.begin(), m.end(), true)); }

// A premultiplied output over dark grey, as a host shows it over a dark clip.
double OverGrey(const Image& out, int x, int y, int c) {
  const uint8_t* p = out.At(x, y);
  return p[c] + 40.0 * (255 - p[3]) / 255.0;
}

// The rim tube: opaque pixels whose colour over dark grey changes by more
// than 12 levels when the rim is taken away.
Mask Tube(const Image& rim, const Image& none) {
  Mask tube(static_cast<size_t>(kW) * kH, false);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (rim.At(x, y)[3] != 255) continue;
      double d = 0.0;
      for (int c = 0; c < 3; ++c)
        d = std::max(d, std::fabs(OverGrey(rim, x, y, c) - OverGrey(none, x, y, c)));
      tube[static_cast<size_t>(y) * kW + x] = d > 12.0;
    }
  return tube;
}

// The share of the outline's pixels with a tube pixel within 4 pixels.
double Reach(const Mask& tube, const Mask& outline) {
  const std::vector<int> d2 = SquaredDistance(tube, 4);
  int n = 0, reached = 0;
  for (size_t i = 0; i < outline.size(); ++i) {
    if (!outline[i]) continue;
    ++n;
    if (d2[i] <= 16) ++reached;
  }
  return n ? static_cast<double>(reached) / n : 0.0;
}

// The share of the limbs' middles the tube covers: body pixels 3 to 8
// pixels from the outside that lie on a ridge of that distance (none of their
// 8 neighbours further in), the middle lines of arms, shins and the head.
double MiddlesFilled(const Mask& tube, const Mask& body) {
  Mask outside(body.size());
  for (size_t i = 0; i < body.size(); ++i) outside[i] = !body[i];
  const std::vector<int> d2 = SquaredDistance(outside, 9);
  int middles = 0, filled = 0;
  for (int y = 1; y + 1 < kH; ++y)
    for (int x = 1; x + 1 < kW; ++x) {
      const int d = d2[static_cast<size_t>(y) * kW + x];
      if (d < 9 || d > 64) continue;
      bool ridge = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          ridge = ridge && d2[static_cast<size_t>(y + dy) * kW + x + dx] <= d;
      if (!ridge) continue;
      ++middles;
      filled += tube[static_cast<size_t>(y) * kW + x];
    }
  return middles ? static_cast<double>(filled) / middles : 0.0;
}

// Opaque pixels of `out` more than 2 pixels outside everything the input
// covers.
int OpaqueOutside(const Image& out, const std::vector<int>& inputDistance2) {
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (out.At(x, y)[3] == 255 && inputDistance2[static_cast<size_t>(y) * kW + x] > 4) ++n;
  return n;
}

// Pixels of `out` with any alpha more than `px` pixels from the input.
int DrawnFarOff(const Image& out, const Mask& inputAny, int px) {
  const std::vector<int> d2 = SquaredDistance(inputAny, px);
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (out.At(x, y)[3] > 0 && d2[static_cast<size_t>(y) * kW + x] > px * px) ++n;
  return n;
}

// Partly transparent pixels (alpha 1 to 254) within 2 pixels of the input's
// outline, per outline pixel: a soft edge has one or two for each.
double SoftEdge(const Image& out, const Mask& outline) {
  const std::vector<int> d2 = SquaredDistance(outline, 2);
  int partial = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t a = out.At(x, y)[3];
      if (a > 0 && a < 255 && d2[static_cast<size_t>(y) * kW + x] <= 4) ++partial;
    }
  const int n = Count(outline);
  return n ? static_cast<double>(partial) / n : 0.0;
}

class FootageLookTest : public hosttest::FootageSuite<41> {
 protected:
  // Footage frame i as `copy` makes it, straight alpha, top row first.
  Image Frame(int i, Copy copy) {
    Image frame;
    std::string error;
    EXPECT_TRUE(fxhost::ReadPng(frames[static_cast<size_t>(i)], &frame, &error)) << error;
    return MakeCopy(frame, copy);
  }

  InputMasks Input(int i, Copy copy) {
    const Image frame = Frame(i, copy);
    InputMasks m{Mask(static_cast<size_t>(kW) * kH), Mask(static_cast<size_t>(kW) * kH)};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t a = frame.At((2 * x + 1) * frame.width / (2 * kW),
                                   (2 * y + 1) * frame.height / (2 * kH))[3];
        m.body[static_cast<size_t>(y) * kW + x] = a >= 128;
        m.any[static_cast<size_t>(y) * kW + x] = a > 0;
      }
    return m;
  }

  // The output (premultiplied, top row first) at footage frame `at`, or with
  // run.leave, after that many empty frames; written to the output folder.
  Image Render(const std::string& name, const Play& run, int at) {
    fxhost::HostInstance host(plugin);
    std::string error;
    EXPECT_TRUE(host.Instantiate(kW, kH, &error)) << error;
    for (const auto& p : run.params) EXPECT_TRUE(host.SetParameter(p.first, p.second)) << p.first;
    fxhost::InputTexture input;
    const int first = at - kWarm;
    Image frame;
    for (int k = first; k <= at + run.leave; ++k) {
      if (k <= at)
        frame = Frame(k, run.copy);
      else
        std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t{0});  // she has left
      Image upload = frame;
      fxhost::PremultiplyAlpha(upload);
      fxhost::FlipRows(upload);
      EXPECT_TRUE(input.Upload(upload.pixels.data(), static_cast<unsigned>(upload.width),
                               static_cast<unsigned>(upload.height), 0, 0, &error))
          << error;
      host.SetTime(1.0 + k / 30.0);
      EXPECT_TRUE(host.ProcessFrame(&input)) << "frame " << k;
    }
    Image out = hosttest::OutputTopFirst(host);
    EXPECT_TRUE(host.Deinstantiate());
    for (const std::string& line : host.Problems()) ADD_FAILURE() << name << ": " << line;
    input.Release();

    const std::filesystem::path dir = std::filesystem::path(QIV_TEST_OUTPUT_DIR) / "footage_look";
    std::filesystem::create_directories(dir);
    const std::filesystem::path picture = dir / (name + "_frame" + std::to_string(at) + ".png");
    std::filesystem::remove(picture);
    Image straight = out;
    fxhost::UnpremultiplyAlpha(straight);
    EXPECT_TRUE(fxhost::WritePng(picture.string(), straight, &error)) << error;
    return out;
  }

};

const int kFrames[] = {20, 40};

struct RimCase {
  Copy copy;
  float rim;
};

// The tube used to be the iso-line of the large blur (sigma 12 field texels,
// 21 pixels here): the dancer's arms, head and shins never reach its level,
// so it made a loop on the trunk (44 % and 50 % of the outline reached at the
// default width) and bridged the limbs beside it (1.6 to 2.2 thousand opaque
// pixels more than 2 pixels outside the input, 4 thousand at Rim_3D 1). It must
// reach 85 % of the outline and add at most 500 such pixels, also on a
// mirrored copy and on one at 60 % size, whose limbs are thinner still.
TEST_F(FootageLookTest, RimTubeRunsAlongTheWholeOutline) {
  const RimCase cases[] = {{Copy::keyed, 0.45f},    {Copy::keyed, 1.0f},
                           {Copy::mirrored, 0.45f}, {Copy::smaller, 0.45f},
                           {Copy::smaller, 1.0f}};
  for (const int at : kFrames) {
    std::map<Copy, Image> none;
    for (const RimCase& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << Name(c.copy) << ", Rim_3D " << c.rim << ", frame " << at);
      if (!none.count(c.copy))
        none[c.copy] = Render(std::string("rim0_") + Name(c.copy), {c.copy, {{"Rim_3D", 0.0f}}},
                              at);
      const Image rim = Render("rim" + std::to_string(static_cast<int>(c.rim * 100)) + "_" +
                                   Name(c.copy),
                               {c.copy, {{"Rim_3D", c.rim}}}, at);
      const InputMasks input = Input(at, c.copy);
      const Mask tube = Tube(rim, none[c.copy]);
      const double reach = Reach(tube, Outline(input.body));
      const std::vector<int> d2 = SquaredDistance(input.any, 3);
      const int added = OpaqueOutside(rim, d2) - OpaqueOutside(none[c.copy], d2);
      const double filled = MiddlesFilled(tube, input.body);
      std::printf("%s Rim_3D %.2f frame %d: reach %.3f, added outside %d, middles filled %.3f\n",
                  Name(c.copy), c.rim, at, reach, added, filled);
      EXPECT_GE(reach, 0.85) << "share of the outline the tube reaches";
      EXPECT_LE(added, 500) << "opaque pixels the rim adds more than 2 px outside the input";
      EXPECT_LE(filled, 0.5) << "share of the limbs' middle lines under the tube";
    }
  }
}


// Keyers and segmenters mostly hand over 0/255 alpha; the coat then had
// stair-stepped edges, 0.2 to 0.7 partly covered pixels per outline pixel.
// A gel coat has a soft edge of one or two pixels at every Edge_Smooth (the
// stabiliser only softens what moves), without growing: no more of the
// picture at least half covered than the key covers.
TEST_F(FootageLookTest, CoatHasASoftEdgeOnAHardKey) {
  const float smoothing[] = {0.0f, 0.8f, 1.0f};
  for (const int at : kFrames)
    for (const float edgeSmooth : smoothing) {
      SCOPED_TRACE(::testing::Message() << "Edge_Smooth " << edgeSmooth << ", frame " << at);
      const Image out =
          Render("edge_smooth" + std::to_string(static_cast<int>(edgeSmooth * 10)),
                 {Copy::keyed, {{"Edge_Smooth", edgeSmooth}, {"Drip", 0.0f}}}, at);
      const InputMasks input = Input(at, Copy::keyed);
      const double soft = SoftEdge(out, Outline(input.body));
      int covered = 0, grown = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const bool half = out.At(x, y)[3] >= 128;
          covered += half;
          grown += half && !input.body[static_cast<size_t>(y) * kW + x];
        }
      std::printf("Edge_Smooth %.1f frame %d: %.2f soft pixels per outline pixel, %d of %d grown\n",
                  edgeSmooth, at, soft, grown, covered);
      EXPECT_GE(soft, 1.0) << "partly covered pixels per outline pixel";
      // The creep outside the body covers about 3 %; the antialiasing adds the
      // one-pixel notches and holes of the key, half covered or more.
      EXPECT_LE(grown, 0.06 * covered) << "pixels at least half covered outside the key";
    }
}

// At a reduced render scale the input stabiliser runs at the working size:
// its filtered read turns the hard key's edge into partial alphas, which
// faded over many frames as small changes do: trails of earlier silhouettes
// (alpha 1 to 4) up to 150 pixels from the body, and a trace for 5 or 6
// frames after the dancer left. Nothing may be drawn more than 8 pixels from
// her (300 pixels at most), and two frames after she leaves nothing at all.
TEST_F(FootageLookTest, ReducedRenderScaleLeavesNothingBehind) {
  const struct {
    const char* name;
    float option;
  } scales[] = {{"100", 1.0f}, {"75", 2.0f}, {"50", 3.0f}};
  for (const int at : kFrames)
    for (const auto& scale : scales) {
      SCOPED_TRACE(::testing::Message() << "Render_Scale " << scale.name << " %, frame " << at);
      const Params params = {{"Render_Scale", scale.option}};
      const Image out = Render(std::string("render_scale") + scale.name, {Copy::keyed, params}, at);
      const int far = DrawnFarOff(out, Input(at, Copy::keyed).any, 8);
      const Image left = Render(std::string("render_scale") + scale.name + "_left",
                                {Copy::keyed, params, 2}, at);
      int trace = 0;
      for (size_t i = 3; i < left.pixels.size(); i += 4) trace += left.pixels[i] > 0;
      std::printf("Render_Scale %s %% frame %d: %d pixels far off, %d left after 2 frames\n",
                  scale.name, at, far, trace);
      EXPECT_LE(far, 300) << "pixels drawn more than 8 px from the body";
      EXPECT_EQ(trace, 0) << "pixels drawn two frames after the dancer left";
    }
}

}  // namespace
