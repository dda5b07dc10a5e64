#pragma once

namespace fxhost {
// Each command takes the arguments after its name and returns the exit code.
int RunInfo(int argc, char** argv);
int RunRender(int argc, char** argv);
// A live window (Linux builds with GLFW and Dear ImGui only).
int RunPlay(int argc, char** argv);
}  // namespace fxhost
