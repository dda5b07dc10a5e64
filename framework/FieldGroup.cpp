/*
 * Allocates the float targets of the mask, motion, physics and inertia fields as one group and
 * frees them together. Ensure returns early while the size is unchanged; otherwise it remakes the
 * targets, clears those of motion and physics and restarts their warm-ups. The recorded size is
 * written last, so a failure halfway leaves it zero and the next call starts over.
 */
#include "framework/FieldGroup.h"

#include "ffgl/FFGLScopedBindings.h"

namespace fx {

// Needs the spring and field textures to exist, and must run again whenever they are remade,
// because the attachments refer to those textures.
bool PhysicsPairs::MakeFramebuffers() {
  static const GLenum kBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  for (int i = 0; i < 2; ++i) {
    both[i] = ffglex::MakeFramebuffer();
    if (!both[i]) return false;
    ffglex::ScopedFBOBinding bind(both[i].Get());
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           spring[i].Texture(), 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D,
                           field[i].Texture(), 0);
    // Fragment output 0 goes to spring and output 1 to field, in a single draw. GL stores this
    // choice in the framebuffer, so it is set once.
    glDrawBuffers(2, kBuffers);
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  }
  return true;
}

void PhysicsPairs::Release() {
  for (int i = 0; i < 2; ++i) {
    both[i].Reset();
    field[i].Release();
    spring[i].Release();
  }
  signal.Release();
}

bool FieldGroup::Ensure(Size size, bool withMotion, bool withInertia, bool* remade) {
  *remade = false;
  // The two flags have no effect on this path; they count only when the targets are remade.
  if (size == recorded && rawA.Exists() && rawB.Exists()) return true;
  *remade = true;
  recorded = Size{};
  const int w = size.width, h = size.height;
  if (!rawA.Make(w, h, GL_RGBA16F) || !rawB.Make(w, h, GL_RGBA16F)) return false;
  if (!mask.target[0].Make(w, h, GL_RGBA16F) || !mask.target[1].Make(w, h, GL_RGBA16F))
    return false;
  mask.warmUp.Restart();
  if (withMotion) {
    if (!motion.Make(w, h, GL_RGBA16F)) return false;
    motion.Clear();
    motion.warmUp.Restart();
  }
  if (!physics.field[0].Make(w, h, GL_RGBA16F) || !physics.spring[0].Make(w, h, GL_RGBA16F))
    return false;
  if (withInertia && !inertia.Make(w, h, GL_RGBA16F)) return false;
  physics.field[0].Clear();
  physics.spring[0].Clear();
  if (!physics.field[1].Make(w, h, GL_RGBA16F) || !physics.spring[1].Make(w, h, GL_RGBA16F))
    return false;
  physics.field[1].Clear();
  physics.spring[1].Clear();
  // The pad is added on both sides, hence twice per dimension.
  if (!physics.signal.Make(w + 2 * PhysicsPairs::kSignalPad, h + 2 * PhysicsPairs::kSignalPad,
                           GL_RGBA32F))
    return false;
  if (!physics.MakeFramebuffers()) return false;
  physics.warmUp.Restart();
  recorded = size;
  return true;
}

void FieldGroup::Release() {
  rawA.Release();
  rawB.Release();
  mask.Release();
  motion.Release();
  physics.Release();
  inertia.Release();
  recorded = Size{};
}

}  // namespace fx
