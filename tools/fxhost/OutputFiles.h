// Files fxhost writes: each one appears under its own name only when it is
// whole (written under a temporary name in the same folder, then renamed), and
// every place is checked before any work is done for it.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace fxhost {

// Makes `folder` (and its parents) when missing and proves a file can be
// made in it. Folders it made are added to *made (outermost first), so a run
// that writes nothing can take them away again. The message names the
// folder and the reason the failing call gave.
bool PrepareFolder(const std::string& folder, std::vector<std::string>* made, std::string* error);

// Proves that WriteWhole can put a file at `path` once the work is done:
// its folder as PrepareFolder does, `path` is no folder, and a file already
// there can be replaced. That file is renamed aside and back: whatever would
// stop the final rename over it (an immutable file, a sticky folder, a
// read-only mount) stops this one too, with the same reason.
bool PrepareOutput(const std::string& path, std::vector<std::string>* made, std::string* error);

// Whether `path`'s extension is `extension` (".png"), in any case.
bool HasExtension(const std::string& path, const std::string& extension);

// Removes those of `made` that are still empty, innermost first.
void RemoveEmptyFolders(const std::vector<std::string>& made);

// The temporary name `path` is written under: hidden, in the same folder,
// with this process's id, keeping the extension (ffmpeg picks the format by
// it).
std::string TemporaryName(const std::string& path);

// Runs write(temporary) and renames the result to `path`; on failure the
// temporary is removed and nothing is left under either name.
bool WriteWhole(const std::string& path,
                const std::function<bool(const std::string& temporary, std::string* error)>& write,
                std::string* error);

// SIGINT and SIGTERM (Ctrl-C, a kill) only set a flag from here on: the work
// in hand is finished, then the command ends tidily.
void CatchStopSignals();
bool StopRequested();

}  // namespace fxhost
