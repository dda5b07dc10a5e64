// The start of a GL fuzz target: the host time drives the look, a headless
// llvmpipe context is made current for the whole process, and the plugin is
// initialised the way a host starts it. Calls `fail` with the reason when
// there is no context.
#pragma once
#include <cstdlib>
#include <string>

#include "ffgl/PluginMain.h"
#include "tools/hostlib/HeadlessGL.h"

namespace fuzz {

inline fxhost::HeadlessGL* StartPluginWithGL(void (*fail)(const std::string&)) {
  setenv("FX_DEMO_CLOCK", "1", 1);
  auto* context = new fxhost::HeadlessGL();
  std::string error;
  if (!context->Create(&error)) fail("no GL context: " + error);
  ffgl::PlugMain(FF_INITIALISE_V2, FFMixedFromPointer(nullptr), nullptr);
  return context;
}

}  // namespace fuzz
