// The few things fxhost asks of the operating system beyond files: child
// programs (ffmpeg), a scratch folder and its own environment.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace fxhost {

// Runs a program with arguments (no shell involved); true when it exits 0.
// `quiet` sends its output nowhere; a `log` file, when named, gets its
// standard output and error instead.
bool RunProgram(const std::vector<std::string>& args, bool quiet, const std::string& log = "");
// Whether a program is on the PATH.
bool HaveProgram(const std::string& name);
// Makes a new, empty folder "<prefix>-<unique>" in the system's temporary
// folder; false when none could be made.
bool MakeTempFolder(const std::string& prefix, std::string* folder);
// This process's id, for names no other process uses.
unsigned long ProcessId();
// Whether `bytes` more of address space can still be had under this
// process's limit (ulimit -v); always true where there is no limit. Once a
// driver has its threads, running out inside it may crash it rather than
// fail a call, so a size is checked against the limit before it is drawn.
bool AddressSpaceLeftFor(size_t bytes);
// Under an address-space limit (ulimit -v), has every thread allocate from
// one shared heap: otherwise each of the driver's threads reserves a heap of
// its own (64 MiB of address space each with glibc) as it first allocates,
// after a size was checked against the limit. Call before any thread starts.
void ShareOneHeapUnderLimit();
// Sets a variable of this process's environment, seen by a plugin it loads.
void SetEnvironment(const char* name, const char* value);

}  // namespace fxhost
