// The few things fxhost asks of the operating system beyond files: child
// programs (ffmpeg), a scratch folder and its own environment.
#pragma once
#include <string>
#include <vector>

namespace fxhost {

// Runs a program with arguments (no shell involved); true when it exits 0.
bool RunProgram(const std::vector<std::string>& args, bool quiet);
// Whether a program is on the PATH.
bool HaveProgram(const std::string& name);
// Makes a new, empty folder "<prefix>-<unique>" in the system's temporary
// folder; false when none could be made.
bool MakeTempFolder(const std::string& prefix, std::string* folder);
// This process's id, for names no other process uses.
unsigned long ProcessId();
// Sets a variable of this process's environment, seen by a plugin it loads.
void SetEnvironment(const char* name, const char* value);

}  // namespace fxhost
