// Sizes of the optional render targets (pre-pass, state, history, stabiliser).
// Kept apart from the GL code so the budget and floor rules can be tested
// exactly; the frame pipeline only compares the result with the size it
// recorded.
#pragma once
#include "framework/Size.h"

namespace fx {

struct PreSettings;  // framework/Settings.h

// Caps a wanted size at `budget` pixels, keeping the aspect; truncates (budgets
// never round up past themselves, unlike the rounding elsewhere) and keeps >= 8.
// Sizes within the budget come back unchanged.
Size ReduceWithinBudget(int w0, int h0, double budget);

// Pre-pass size for the working resolution W' x H'. The height floor (720, or
// H' when smaller) keeps a cheap pre-pass from going blurry at ordinary
// outputs; the budget (at least 4096) caps it at large ones; a fixed size wins.
Size PrePassSize(Size working, const PreSettings& pre);

// History slots and state pair follow the host viewport, not the working
// resolution, and are capped at 2,073,600 pixels (1920 x 1080).
Size HistorySize(int viewportWidth, int viewportHeight, float scale);
Size StateSize(int viewportWidth, int viewportHeight, float scale);

// Input stabiliser size: the input texture's hardware size (it keeps the host
// texture's layout, so maxUV still applies), at least 1 x 1, and no larger
// than W' x H' per axis when the render scale s is below 0.999.
Size StabiliserSize(int hardwareWidth, int hardwareHeight, float s, Size working);

}  // namespace fx
