/*
 * Shares render targets between handles through one list, with a reference count per entry.
 * Acquire keeps a target that still fits, then looks for a match on the current context, and only
 * then makes a new one. Dropping the last reference removes the entry, so the list holds only
 * targets in use.
 */
#include "framework/TargetPool.h"

#include <algorithm>
#include <list>
#include <memory>

#include "platform/Platform.h"

namespace fx {

struct PooledTarget {
  void* context = nullptr;
  int width = 0;
  int height = 0;
  GLenum format = GL_RGBA8;
  int refs = 0;
  RenderTarget target;
};

namespace {

std::list<std::unique_ptr<PooledTarget>>& Pool() {
  static std::list<std::unique_ptr<PooledTarget>> pool;
  return pool;
}

bool Matches(const PooledTarget& e, void* context, int w, int h) {
  return e.context == context && e.width == w && e.height == h && e.format == GL_RGBA8 &&
         e.target.Exists();
}

}  // namespace

PoolHandle::~PoolHandle() { Release(); }

bool PoolHandle::Acquire(int w, int h) {
  void* context = platform::CurrentGLContext();
  if (entry && Matches(*entry, context, w, h)) return true;
  // The old share goes first, so a failed Make below leaves the handle empty rather than holding a
  // target of the wrong size.
  Release();
  for (auto& e : Pool()) {
    if (Matches(*e, context, w, h)) {
      ++e->refs;
      entry = e.get();
      return true;
    }
  }
  auto fresh = std::make_unique<PooledTarget>();
  fresh->context = context;
  fresh->width = w;
  fresh->height = h;
  fresh->refs = 1;
  if (!fresh->target.Make(w, h, GL_RGBA8)) return false;
  entry = fresh.get();
  Pool().push_back(std::move(fresh));
  return true;
}

void PoolHandle::Release() {
  if (!entry) return;
  // Clearing the handle first makes a second Release, such as the destructor's after an explicit
  // call, return without lowering the count twice.
  PooledTarget* e = std::exchange(entry, nullptr);
  if (--e->refs > 0) return;
  auto& pool = Pool();
  auto it = std::find_if(pool.begin(), pool.end(),
                         [e](const std::unique_ptr<PooledTarget>& p) { return p.get() == e; });
  if (it != pool.end()) {
    (*it)->target.Release();
    pool.erase(it);
  }
}

RenderTarget* PoolHandle::Target() const { return entry ? &entry->target : nullptr; }

int PoolHandle::RefCount() const { return entry ? entry->refs : 0; }

size_t PoolEntryCount() { return Pool().size(); }

}  // namespace fx
