// The few calls that differ between Windows and POSIX. Everything else in the
// plugin is portable C++ and OpenGL.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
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

// Local calendar time of a wall-clock instant (seconds since the epoch).
std::tm LocalTime(std::time_t seconds);

// The separator the user's file system expects between folder names.
char PathSeparator();

// The user's documents folder as the system reports it, UTF-8, without a
// trailing separator; empty when the system does not name one.
std::string DocumentsFolder();

}  // namespace platform
