// GPU time of the eight sections of the frame pipeline, switched on by
// "FX_PASS_TIMES" being in the environment when the module is loaded. The
// sums of 30 frames are printed to standard error as one line. Waiting for
// every result stalls the GPU: this is a measuring tool, not for shows.
#pragma once
#include <array>
#include <cstdio>
#include <string>

namespace fx {

enum PassSlot : int {
  kPassStab = 0,
  kPassFields,
  kPassHist,
  kPassPre,
  kPassState,
  kPassMain,
  kPassBlit,
  kPassDebris,
  kPassSlotCount
};

// Starts timing a section; the section open before it ends here.
void PassTimerBegin(int slot);
// Ends the open section, waits for and adds up this frame's results, and
// prints the means every 30 frames.
void PassTimesEndFrame();
bool PassTimesEnabled();

// The printed line for sums over `frames` frames, in milliseconds.
std::string PassTimesLine(const std::array<double, kPassSlotCount>& sums, int frames);

namespace detail {
// Deletes the queries (with their context current), clears every sum and
// count, and switches timing on or off with its lines going to `out`.
void ResetPassTimes(bool enabled, FILE* out);
}  // namespace detail

}  // namespace fx
