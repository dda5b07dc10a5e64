// Small effects that make the framework's state and history facilities
// visible in their output, so tests can read them back through plugMain.
// Each plugin library registers one of them with its own record.
#pragma once
#include "framework/FXBase.h"
#include "testpluginshaders.h"

namespace testfx {

// Counts its state passes. Output, rows below 3/4 of the height:
// r = count mod 256, g = count / 256, b = the stateIter sequence of the last
// frame (1, 12, 123 for 1, 2, 3 passes); rows above: r = stateDt in ms.
class StateCounter : public fx::FXBase {
 public:
  explicit StateCounter(int iterations) {
    EnableState(1.0f, iterations);
    SetupEffect(testglsl::state_counter, /*studio3D=*/0, /*autoMaterial=*/0, /*maskKind=*/0);
  }
};

// Shows its past frames in four vertical bands, echo 0 on the left. Rows
// below 3/4 of the height: rg = the echo's rg, b = its age in centiseconds;
// rows above: r = echoCount.
class HistoryEcho : public fx::FXBase {
 public:
  // With `delayParam`, the effect declares "Delay", which overrides the
  // capture interval of 0.1 s.
  explicit HistoryEcho(bool delayParam) {
    if (delayParam) AddParam(ffglqs::ParamRange::Create("Delay", 0.1f, {0.0f, 1.0f}));
    EnableHistory(2, 0.5f, 0.1f);
    SetupEffect(testglsl::history_echo, /*studio3D=*/0, /*autoMaterial=*/0, /*maskKind=*/0);
  }
};

// Writes the clock uniforms its pre-pass and state programs see into their
// targets, left half (time, deltaTime, frame, beatClock), right half
// (resolution, 0, 0). The pre-pass is a fixed 2 x 1 (RGBA32F), the state the
// host viewport's size.
class ClockProbe : public fx::FXBase {
 public:
  ClockProbe() {
    EnablePre(0.5f, 1036800.0);
    SetPreFixedSize(2, 1);
    EnableState(1.0f, 1);
    SetupEffect(testglsl::clock_probe, /*studio3D=*/0, /*autoMaterial=*/0, /*maskKind=*/0);
  }
};

}  // namespace testfx
