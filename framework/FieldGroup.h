// The analysis targets at the field size (480 x field height), made together
// and remade together whenever the field size changes.
#pragma once
#include <array>

#include "framework/RenderTarget.h"
#include "framework/Size.h"

namespace fx {

// Physics field and spring state: two pairs that flip together. The
// physics pass writes both members of a pair in one draw, through a
// framebuffer with the spring state on colour attachment 0 and the physics
// field on attachment 1.
struct PhysicsPairs {
  RenderTarget field[2];   // rg body velocity, ba inertial displacement
  RenderTarget spring[2];  // rg spring velocity, b mask small blur, a luma
  ffglex::GLFramebuffer both[2];  // spring[i] and field[i]
  // The step's tracking signal, made fresh each step before it: rg gradient,
  // b change since the last frame. The field plus a border of kSignalPad
  // texels a side, in 32-bit float so the filtered reads of differences are
  // not rounded to half floats first.
  RenderTarget signal;
  static constexpr int kSignalPad = 1;
  // The step's signalUV for a signal target of across x down texels: a field
  // texel's corner times xy plus zw is the signal's uv at that texel's
  // centre, kSignalPad texels further in.
  static std::array<float, 4> SignalUV(int across, int down) {
    const float centre = static_cast<float>(kSignalPad) + 0.5f;
    const float w = static_cast<float>(across), h = static_cast<float>(down);
    return {1.0f / w, 1.0f / h, centre / w, centre / h};
  }
  int current = 0;
  WarmUp warmUp;

  float Warm() const { return warmUp.Warm(); }
  void Advance() {
    current ^= 1;
    warmUp.Step();
  }
  // Makes both two-attachment framebuffers over the existing targets.
  bool MakeFramebuffers();
  void Release();
};

struct FieldGroup {
  RenderTarget rawA;
  RenderTarget rawB;
  PingPong mask;
  PingPong motion;  // made only with motion analysis
  PhysicsPairs physics;
  RenderTarget inertia;  // made only with generic inertia
  Size recorded;

  // Makes the group at `size` unless it already exists at that size. Returns
  // false when any target cannot be made; the size is then not recorded, so
  // the next frame tries the whole group again. `remade` tells the caller to
  // restart what depends on fresh targets (the frame interval).
  bool Ensure(Size size, bool withMotion, bool withInertia, bool* remade);
  void Release();
};

}  // namespace fx
