// Small effects that make the framework's finishing stages visible in their
// output. Each plugin library registers one of them with its own record;
// white-box tests construct them directly.
#pragma once
#include "framework/FXBase.h"
#include "testpluginshaders.h"

namespace testfx {

// Its source names neither the body velocity nor the spring, so the
// framework displaces its coordinate. Output: rg = 0.5 + 10 x the shift of
// the coordinate it was given, in uv; b 0, a 1.
class GenericInertiaProbe : public fx::FXBase {
 public:
  GenericInertiaProbe() {
    SetupEffect(testglsl::generic_inertia_effect, /*studio3D=*/0, /*autoMaterial=*/0,
                /*maskKind=*/0);
  }
};

// Shows its input unchanged, with the Studio 3D stage compiled in, so any
// change of the output is that stage's work.
class Studio3DProbe : public fx::FXBase {
 public:
  Studio3DProbe() {
    SetupEffect(testglsl::studio3d_effect, /*studio3D=*/1, /*autoMaterial=*/0, /*maskKind=*/0);
  }
};

}  // namespace testfx
