// The process-wide pool of full-size RGBA8 targets. Instances that draw on the
// same GL context at the same size share one target: pooled targets carry no
// data from one use to the next (each user clears, draws and consumes it
// within one frame). No lock: hosts call the GL hooks of their instances one
// at a time.
#pragma once
#include "framework/RenderTarget.h"

namespace fx {

struct PooledTarget;

class PoolHandle {
 public:
  PoolHandle() = default;
  ~PoolHandle();  // releases its share
  PoolHandle(const PoolHandle&) = delete;
  PoolHandle& operator=(const PoolHandle&) = delete;

  // Holds a target of w x h on the current context, sharing one if there is.
  bool Acquire(int width, int height);
  void Release();

  RenderTarget* Target() const;
  // Number of handles sharing the target (0 for an empty handle).
  int RefCount() const;

 private:
  PooledTarget* entry = nullptr;
};

// Entries alive in the pool (for tests).
size_t PoolEntryCount();

}  // namespace fx
