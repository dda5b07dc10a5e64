/*
 * Advances an instance's frame count, time and step, from its creation stamp or from host seconds
 * with a bounded step.
 */
#include "ffgl/KitClock.h"

#include <cmath>
#include <mutex>

#include "platform/Platform.h"

namespace ffglqs {

void KitClock::Update(bool demoClock, int64_t nowNs, double hostTime) {
  ++frame;
  if (!demoClock) {
    time = static_cast<float>(nowNs - creationStampNs) / 1000000.0f / 1000.0f;
    delta = time - previousTime;
    previousTime = time;
    return;
  }
  // Wrapping keeps float precision: 4097.5 becomes 1.5. The step across the wrap is negative, so
  // that frame's delta is 0.
  time = static_cast<float>(std::fmod(hostTime, 4096.0));
  const float d = time - previousTime;
  if (d > 0.25f)
    delta = 0.25f;
  else if (d > 0.0f)
    delta = d;
  else
    delta = 0.0f;  // also when d is not a number
  previousTime = time;
}

bool DemoClockSwitch() {
  static std::once_flag once;
  static bool on = false;
  std::call_once(once, [] { on = platform::GetEnv("FX_DEMO_CLOCK"); });
  return on;
}

}  // namespace ffglqs
