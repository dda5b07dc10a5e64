// What an effect switches on before SetupEffect, and the switches SetupEffect
// fixes: read by the passes, never changed while GL resources exist.
#pragma once

namespace fx {

struct PreSettings {
  bool enabled = false;
  float scale = 0.5f;
  double pixelBudget = 1036800.0;
  int fixedWidth = 0;  // 0: no fixed size
  int fixedHeight = 0;
};

struct StateSettings {
  bool enabled = false;
  float scale = 1.0f;
  int iterations = 1;
};

struct HistorySettings {
  int count = 0;  // 0..4; 0 = off
  float scale = 0.5f;
  float interval = 0.1f;  // seconds
};

// Switches fixed by SetupEffect; they select programs and FX_ defines.
struct FrameworkSwitches {
  bool motionAnalysis = false;
  bool motionReveal = false;
  bool genericInertia = false;
  bool bodyInertia = false;  // the effect reads the body's displacement as one piece
  bool studio3D = false;
  bool brand = false;
};

}  // namespace fx
