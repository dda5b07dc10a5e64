// The few calls that differ between Windows and POSIX. Everything else in the
// plugin is portable C++ and OpenGL.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Handle of the GL context current on this thread (WGL, EGL or GLX), or null.
void* CurrentGLContext();

// A line for the debugger's output window (Windows); nothing elsewhere.
void DebugOutput(const char* text);

// True when the environment variable exists (an empty value counts); its
// value goes to *value when given.
bool GetEnv(const char* name, std::string* value = nullptr);

// Wall clock in nanoseconds since the epoch.
int64_t SystemClockNs();

// Monotonic clock in seconds.
double MonotonicSeconds();

// File-status query on a UTF-8 path: true for a file or a folder.
bool PathExists(const std::string& utf8Path);

// fopen on a UTF-8 path (wide-character call on Windows).
FILE* OpenFile(const std::string& utf8Path, const char* mode);

}  // namespace platform
