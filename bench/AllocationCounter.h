// Counts heap allocations a plugin makes, not those of the GL driver it calls.
//
// The benchmark binary replaces operator new and malloc/calloc/realloc and is
// linked with -rdynamic, so the plugin's calls (and libstdc++'s, on the
// plugin's behalf) reach these replacements. Each counted allocation walks its
// call stack: frames in this binary and in the C/C++ runtime are passed over,
// and the first other frame decides. Inside a loaded plugin it is the
// plugin's allocation; inside Mesa (or anything else) it is not ours.
// QIV_BENCH_TRACE_ALLOCS=1 prints the stack of every allocation counted.
#pragma once
#include <cstdint>
#include <string>

namespace bench {

// Reads the address ranges of the loaded objects; call after every plugin is
// loaded. pluginPaths: the plugin files, as given to dlopen.
void InstallAllocationCounter(const std::string* pluginPaths, int count);

// Counting happens only on the calling thread, between Begin and End; the
// stack walk is slow, so keep timed loops outside.
void BeginAllocationCounting();
void EndAllocationCounting();

void ResetAllocationCount();
uint64_t PluginAllocations();

}  // namespace bench
