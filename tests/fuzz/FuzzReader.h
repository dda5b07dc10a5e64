// Reads a fuzz input as a stream of small values; past its end every read
// answers 0, so a target never has to check the length.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

struct Reader {
  const uint8_t* data;
  size_t size;

  uint8_t U8() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  uint32_t U32() {
    uint32_t v = 0;
    const size_t n = size < 4 ? size : 4;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
  }
  // Any bit pattern, and one time in sixteen a value hosts get wrong: NaN,
  // the infinities, the largest finite values, the two zeros, one.
  float F32() {
    static const float kSpecial[] = {NAN, INFINITY, -INFINITY, 1e38f, -1e38f, 0.0f, -0.0f, 1.0f};
    const uint32_t v = U32();
    if ((v & 0xF) == 0) return kSpecial[(v >> 4) & 7];
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
  bool Empty() const { return size == 0; }
};

}  // namespace fuzz
