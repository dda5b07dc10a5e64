// The kit clock behind the `time`, `deltaTime` and `frame` uniforms.
// Normally wall-clock seconds since the instance was created; with the
// process-wide demo switch it follows the host's time instead.
#pragma once
#include <cstdint>

namespace ffglqs {

struct KitClock {
  int64_t creationStampNs = 0;
  int frame = 0;
  float time = 0.0f;
  float delta = 0.0f;
  float previousTime = 0.0f;

  // One frame's update. `nowNs` is the wall clock, `hostTime` the host's last
  // set-time value.
  void Update(bool demoClock, int64_t nowNs, double hostTime);
};

// Whether FX_DEMO_CLOCK existed when the first frame of the process asked.
// Read once; later changes of the environment have no effect.
bool DemoClockSwitch();

}  // namespace ffglqs
