// The slow copy effect's pace: each frame takes at least this long inside
// plugMain, so no host can show its frames faster than 1000 / kSlowEffectFrameMs
// per second.
#pragma once

namespace testfx {

constexpr int kSlowEffectFrameMs = 50;

}  // namespace testfx
