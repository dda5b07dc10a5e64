#include "framework/FieldGroup.h"

namespace fx {

bool FieldGroup::Ensure(Size size, bool withMotion, bool withInertia, bool* remade) {
  *remade = false;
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
  physics.warmUp.Restart();
  recorded = size;
  return true;
}

void FieldGroup::Release() {
  rawA.Release();
  rawB.Release();
  mask.Release();
  motion.Release();
  for (int i = 0; i < 2; ++i) {
    physics.field[i].Release();
    physics.spring[i].Release();
  }
  inertia.Release();
  recorded = Size{};
}

}  // namespace fx
