/*
 * Puts a check in front of glibc's allocator and decides from the call stack whether an allocation
 * belongs to a plugin. InstallAllocationCounter fills two fixed tables, first the resolved plugin
 * paths, then the address ranges classified with their help. The replaced malloc family and
 * operator new call Note before they forward to glibc, and Note looks up return addresses in those
 * ranges. The counting and walking flags are per thread, while the tables and the total are plain
 * globals shared by all threads.
 */
#include "bench/AllocationCounter.h"

#include <execinfo.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
// glibc's own names for its allocator; calling malloc from the replacements would lead straight
// back into them.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace bench {

namespace {

enum class Owner { Ours, Runtime, Plugin, Other };

struct Range {
  uintptr_t begin = 0, end = 0;
  Owner owner = Owner::Other;
};

// Enough for the binary, the runtime libraries and the plugins; the driver's
// objects need no entry, being "Other" by default.
std::array<Range, 64> ranges{};
size_t rangeCount = 0;
std::array<std::string, 8> plugins;
int pluginCount = 0;

uint64_t allocations = 0;
const bool trace = std::getenv("QIV_BENCH_TRACE_ALLOCS") != nullptr;
thread_local bool counting = false;
// Set while Note walks the stack, so an allocation made by the walk itself is neither counted nor
// walked again.
thread_local bool walking = false;

// The leading slash ties each name to the start of a file name: "/libm.so" is found in
// "/usr/lib/libm.so.6" but not in "/usr/lib/xlibm.so".
bool IsRuntime(const char* path) {
  static const char* const kRuntime[] = {"/libstdc++.so", "/libc.so", "/libgcc_s.so",
                                         "/libm.so", "/ld-linux"};
  for (const char* name : kRuntime)
    if (std::strstr(path, name)) return true;
  return false;
}

bool IsPlugin(const char* path) {
  char resolved[PATH_MAX];
  // Both sides are compared as resolved paths, so a symlink or a relative path still matches; a
  // name with no file behind it fails here and is no plugin.
  if (!realpath(path, resolved)) return false;
  for (int i = 0; i < pluginCount; ++i)
    if (plugins[static_cast<size_t>(i)] == resolved) return true;
  return false;
}

int AddObject(dl_phdr_info* info, size_t, void*) {
  const char* path = info->dlpi_name;
  Owner owner = Owner::Other;
  if (!path || !*path)
    owner = Owner::Ours;  // the main program has an empty name
  else if (IsRuntime(path))
    owner = Owner::Runtime;
  else if (IsPlugin(path))
    owner = Owner::Plugin;
  if (owner == Owner::Other) return 0;
  for (int i = 0; i < info->dlpi_phnum && rangeCount < ranges.size(); ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    // Segment addresses are relative to where the object was loaded: base 0x7f0000000000 with
    // p_vaddr 0x1000 and p_memsz 0x2000 gives 0x7f0000001000 up to, but not including,
    // 0x7f0000003000.
    const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    ranges[rangeCount++] = Range{begin, begin + segment.p_memsz, owner};
  }
  return 0;
}

Owner OwnerOf(const void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  for (size_t i = 0; i < rangeCount; ++i)
    if (a >= ranges[i].begin && a < ranges[i].end) return ranges[i].owner;
  return Owner::Other;
}

void Note() {
  if (!counting || walking) return;
  walking = true;
  void* frames[24];
  const int depth = backtrace(frames, 24);
  for (int i = 0; i < depth; ++i) {
    const Owner owner = OwnerOf(frames[i]);
    if (owner == Owner::Ours || owner == Owner::Runtime) continue;
    if (owner == Owner::Plugin) {
      ++allocations;
      // Where it came from, for addr2line on the plugin file; writes
      // without allocating.
      if (trace) backtrace_symbols_fd(frames, depth, 2);
    }
    // The first frame that is neither ours nor runtime ends the walk, so an allocation adds at
    // most one: operator new, libstdc++, plugin is counted, while malloc, driver, plugin stops at
    // the driver.
    break;
  }
  walking = false;
}

}  // namespace

void InstallAllocationCounter(const std::string* pluginPaths, int count) {
  pluginCount = 0;
  for (int i = 0; i < count && pluginCount < static_cast<int>(plugins.size()); ++i) {
    char resolved[PATH_MAX];
    if (realpath(pluginPaths[i].c_str(), resolved)) plugins[static_cast<size_t>(pluginCount++)] = resolved;
  }
  rangeCount = 0;
  dl_iterate_phdr(AddObject, nullptr);
  // glibc loads the unwinder on the first backtrace, allocating as it does.
  void* frame[1];
  backtrace(frame, 1);
}

void BeginAllocationCounting() { counting = true; }
void EndAllocationCounting() { counting = false; }
void ResetAllocationCount() { allocations = 0; }
uint64_t PluginAllocations() { return allocations; }

}  // namespace bench

// >>replacements: glibc's own allocator underneath, so free() stays valid.
extern "C" void* malloc(size_t size) {
  bench::Note();
  return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
  bench::Note();
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size) {
  bench::Note();
  return __libc_realloc(pointer, size);
}

namespace {

void* NewOrNull(size_t size) {
  bench::Note();
  // operator new must return a non-null pointer even for size 0, where malloc may return null, so
  // at least one byte is asked for.
  return __libc_malloc(size ? size : 1);
}

void* NewOrThrow(size_t size) {
  void* p = NewOrNull(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void* AlignedNewOrThrow(size_t size, std::align_val_t alignment) {
  bench::Note();
  void* p = __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(size_t size) { return NewOrThrow(size); }
void* operator new[](size_t size) { return NewOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewOrNull(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewOrNull(size); }
void* operator new(size_t size, std::align_val_t alignment) {
  return AlignedNewOrThrow(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return AlignedNewOrThrow(size, alignment);
}
