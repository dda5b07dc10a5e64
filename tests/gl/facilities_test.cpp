// The state and history facilities seen from a host: small test effects
// (tests/plugins) write their state count and their echoes into the output,
// and the host drives them through plugMain with chosen host times. Every
// input frame is one flat colour whose red and green spell its frame number,
// so an echo names the frame it holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/InputTexture.h"
#include "tools/hostlib/PluginLibrary.h"

namespace {

using fxhost::HostInstance;
using fxhost::PluginLibrary;

constexpr unsigned kWidth = 64;
constexpr unsigned kHeight = 36;

struct Pixel {
  int r, g, b;
};

Pixel At(const std::vector<uint8_t>& rgba, double fx, double fy) {
  const size_t x = static_cast<size_t>(fx * kWidth), y = static_cast<size_t>(fy * kHeight);
  const uint8_t* p = &rgba[(y * kWidth + x) * 4];
  return {p[0], p[1], p[2]};
}

// What the history test effect shows: per echo, the frame number it holds and
// its age in centiseconds; and echoCount.
struct Echoes {
  int frame[4];
  int ageCs[4];
  int count;
};

Echoes ReadEchoes(const std::vector<uint8_t>& rgba) {
  Echoes e{};
  for (int i = 0; i < 4; ++i) {
    const Pixel p = At(rgba, (i + 0.5) / 4.0, 0.4);
    e.frame[i] = p.r + 256 * p.g;
    e.ageCs[i] = p.b;
  }
  e.count = At(rgba, 0.5, 0.9).r;
  return e;
}

// What the state test effect shows: its pass count, the stateIter sequence of
// the frame (1, 12, 123, ...) and stateDt in milliseconds.
struct StateView {
  int count;
  int sequence;
  int dtMs;
};

StateView ReadState(const std::vector<uint8_t>& rgba) {
  const Pixel p = At(rgba, 0.5, 0.4);
  return {p.r + 256 * p.g, p.b, At(rgba, 0.5, 0.9).r};
}

int Centiseconds(double seconds) { return static_cast<int>(std::lround(seconds * 100.0)); }

::testing::AssertionResult NoProblems(const HostInstance& host) {
  if (host.Problems().empty()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (const std::string& line : host.Problems()) failure << "\n  " << line;
  return failure;
}

class FacilitiesTest : public hosttest::GLTest {
 protected:
  void TearDown() override {
    for (auto& host : hosts) EXPECT_TRUE(NoProblems(*host));
    hosts.clear();
    input.Release();
    for (auto& entry : plugins) entry.second->Call(FF_DEINITIALISE, 0u);
  }

  // An instance of a test plugin at kWidth x kHeight; null (with a failure
  // recorded) when it cannot be made.
  HostInstance* Start(const std::string& library) {
    std::unique_ptr<PluginLibrary>& plugin = plugins[library];
    if (!plugin) {
      plugin = std::make_unique<PluginLibrary>();
      LoadPlugin(*plugin, std::string(QIV_TEST_PLUGIN_DIR) + "/" + library + ".so");
      if (HasFatalFailure()) return nullptr;
    }
    hosts.push_back(std::make_unique<HostInstance>(*plugin));
    std::string error;
    if (!hosts.back()->Instantiate(kWidth, kHeight, &error)) {
      ADD_FAILURE() << library << ": " << error;
      return nullptr;
    }
    return hosts.back().get();
  }

  // One frame at host time t whose input spells `number`; the output.
  std::vector<uint8_t> Frame(HostInstance& host, double t, int number) {
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = static_cast<uint8_t>(number % 256);
      pixels[i + 1] = static_cast<uint8_t>(number / 256);
      pixels[i + 2] = 0;
      pixels[i + 3] = 255;
    }
    EXPECT_TRUE(input.Upload(pixels.data(), kWidth, kHeight));
    host.SetTime(t);
    EXPECT_TRUE(host.ProcessFrame(&input));
    return host.ReadOutput();
  }

  std::map<std::string, std::unique_ptr<PluginLibrary>> plugins;
  std::vector<std::unique_ptr<HostInstance>> hosts;
  fxhost::InputTexture input;
};

constexpr double kStart = 10.0;
constexpr double kFps = 60.0;

struct IntervalCase {
  const char* library;
  std::optional<float> delay;
  // Frames between captures at 60 fps. 0.1 s is exactly 6 frames, and whether
  // 6/60 reaches the interval depends on float rounding, so 6 or 7.
  int minGap, maxGap;
  int frames;  // enough for three captures after the first
};

TEST_F(FacilitiesTest, HistoryCapturesAtItsIntervalIntoAlternatingSlotsNewestFirst) {
  const IntervalCase cases[] = {
      {"history_echo", std::nullopt, 6, 7, 24},
      // Delay 0 counts as 0.02 s: 1/60 is below it, 2/60 above.
      {"history_delay", 0.0f, 2, 2, 9},
      {"history_delay", 0.04f, 3, 3, 12},
  };
  for (const IntervalCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.library << " Delay "
                                      << (c.delay ? std::to_string(*c.delay) : "none"));
    HostInstance* host = Start(c.library);
    ASSERT_NE(host, nullptr);
    if (c.delay) {
      ASSERT_TRUE(host->SetParameter("Delay", *c.delay));
    }
    int newest = 0, older = 0;  // frame numbers the two slots should hold
    for (int k = 0; k < c.frames; ++k) {
      SCOPED_TRACE(::testing::Message() << "frame " << k);
      const Echoes e = ReadEchoes(Frame(*host, kStart + k / kFps, k));
      ASSERT_EQ(e.count, 2);
      if (k == 0) {
        // The first capture fills every slot with the current frame.
        for (int i = 0; i < 4; ++i) ASSERT_EQ(e.frame[i], 0);
      } else if (e.frame[0] == k) {
        ASSERT_GE(k - newest, c.minGap) << "captured too early";
        older = newest;
        newest = k;
      } else {
        ASSERT_LT(k - newest, c.maxGap) << "no capture once the interval was reached";
      }
      ASSERT_EQ(e.frame[0], newest);
      ASSERT_EQ(e.frame[1], older);
      EXPECT_NEAR(e.ageCs[0], Centiseconds((k - newest) / kFps), 1);  // 8-bit rounding
      EXPECT_NEAR(e.ageCs[1], Centiseconds((k - older) / kFps), 1);
      // With two slots the last two echoes repeat the older one.
      for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(e.frame[i], e.frame[1]);
        EXPECT_EQ(e.ageCs[i], e.ageCs[1]);
      }
    }
  }
}

TEST_F(FacilitiesTest, StatePassesRunInOrderAndTheMainPassReadsTheLastOne) {
  struct Case {
    const char* library;
    int iterations;
    int sequence;  // stateIter 0, 1, 2 leave 1, 12, 123
  };
  const Case cases[] = {{"state_counter", 1, 1}, {"state_counter_x3", 3, 123}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    HostInstance* host = Start(c.library);
    ASSERT_NE(host, nullptr);
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(::testing::Message() << "frame " << k);
      const StateView s = ReadState(Frame(*host, kStart + k / 30.0, k));
      EXPECT_EQ(s.count, (k + 1) * c.iterations);
      EXPECT_EQ(s.sequence, c.sequence);
      // The first frame starts the state: 1/60 s; then the 30 fps step.
      EXPECT_EQ(s.dtMs, k == 0 ? 17 : 33);
    }
  }
}

enum class Capture { Reset, Next, None };

struct JumpCase {
  double jump;  // host time of the next frame minus that of the last
  Capture history;
  bool stateReset;
  int dtMs;
};

TEST_F(FacilitiesTest, PausesAndTimeGoingBackResetHistoryAndState) {
  // Three frames at 60 fps come first; the history captured only the first.
  const JumpCase cases[] = {
      {2.0, Capture::Reset, true, 17},  // a pause longer than both limits
      {-2.0, Capture::Reset, true, 17},
      // Back from the last frame but still after the last capture: the
      // history measures from its capture and sees a short gap; the state
      // measures from its last frame and starts over.
      {-0.01, Capture::None, true, 17},
      {1.2, Capture::Next, true, 17},  // history bridges up to 1.5 s, state 1 s
      {0.5, Capture::Next, false, 67},  // stateDt limited to 1/15 s
      {0.0, Capture::None, false, 4},   // a repeated time: stateDt 1/240 s
  };
  constexpr int kBefore = 3;
  for (const JumpCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "jump " << c.jump << " s");
    HostInstance* history = Start("history_echo");
    HostInstance* state = Start("state_counter");
    ASSERT_TRUE(history && state);
    Echoes before{};
    for (int k = 0; k < kBefore; ++k) {
      before = ReadEchoes(Frame(*history, kStart + k / kFps, k));
      Frame(*state, kStart + k / kFps, k);
    }
    const double t = kStart + (kBefore - 1) / kFps + c.jump;
    const Echoes e = ReadEchoes(Frame(*history, t, kBefore));
    const StateView s = ReadState(Frame(*state, t, kBefore));

    switch (c.history) {
      case Capture::Reset:
        for (int i = 0; i < 4; ++i) {
          EXPECT_EQ(e.frame[i], kBefore) << "echo " << i;
          EXPECT_EQ(e.ageCs[i], 0) << "echo " << i;
        }
        break;
      case Capture::Next:
        EXPECT_EQ(e.frame[0], kBefore);
        EXPECT_EQ(e.ageCs[0], 0);
        EXPECT_EQ(e.frame[1], before.frame[0]);
        EXPECT_GT(e.ageCs[1], Centiseconds(c.jump));
        break;
      case Capture::None:
        EXPECT_EQ(e.frame[0], before.frame[0]);
        EXPECT_EQ(e.frame[1], before.frame[1]);
        break;
    }
    // The state is cleared before this frame's pass adds its 1.
    EXPECT_EQ(s.count, c.stateReset ? 1 : kBefore + 1);
    EXPECT_EQ(s.dtMs, c.dtMs);
  }
}

}  // namespace
