// What an effect switches on before SetupEffect, and the switches SetupEffect
// fixes: read by the passes, never changed while GL resources exist.
#pragma once
#include <string>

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

// The static layer (EnableStatic): two values a pixel that depend only on
// where the pixel lies in the working picture and on its aspect, drawn once
// per working size.
struct StaticSettings {
  bool enabled = false;
};

struct HistorySettings {
  int count = 0;  // 0..4; 0 = off
  float scale = 0.5f;
  float interval = 0.1f;  // seconds
};

// Switches fixed in the effect's constructor (SetupEffect and the Enable
// calls before it); they select programs and FX_ defines.
struct FrameworkSwitches {
  bool motionAnalysis = false;
  bool motionReveal = false;
  bool genericInertia = false;
  bool bodyInertia = false;  // EnableBodyInertia: the body's displacement as one piece
  bool studio3D = false;
  bool brand = false;
};

// Everything the effect's constructor fixes for the passes: what it switched
// on, the switches SetupEffect derived and the program texts it assembled.
struct EffectSetup {
  PreSettings pre;
  StateSettings state;
  StaticSettings statics;
  HistorySettings history;
  FrameworkSwitches switches;
  int autoMaterial = 0;   // the material row "Auto" stands for
  int ownParams = 0;      // the effect's own parameters come first, this many
  std::string preText;    // empty without the pre-pass
  std::string stateText;  // empty without state
  std::string staticText;  // empty without the static layer
};

}  // namespace fx
