// A pixel size shared by the sizing rules (RenderScale.h, TargetSizes.h), kept
// in its own header so both can use it without depending on each other.
#pragma once

namespace fx {

struct Size {
  int width = 0;
  int height = 0;
};

inline bool operator==(const Size& a, const Size& b) {
  return a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Size& a, const Size& b) { return !(a == b); }

}  // namespace fx
