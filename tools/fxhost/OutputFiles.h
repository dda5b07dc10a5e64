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
// temporary is removed and nothing is left under either name. A message
// that names the temporary names `path` instead: that is the file the user
// asked for.
bool WriteWhole(const std::string& path,
                const std::function<bool(const std::string& temporary, std::string* error)>& write,
                std::string* error);

// A scratch name beside `path`: hidden, in the same folder, with this
// process's id and `what` ("frames", "log"), so that what a run needs for a
// while lies on the disk its output goes to and is easy to tell apart.
std::string ScratchName(const std::string& path, const std::string& what);

// Makes the empty folder ScratchName(path, what); false with the reason
// when it cannot.
bool MakeScratchFolder(const std::string& path, const std::string& what, std::string* folder,
                       std::string* error);

// How `output` stands to `input` once both are resolved to real paths
// (links followed, the same file under two names seen as one).
enum class Overlap { None, Same, Inside, Holds };
// `folder`: output is a folder to write in, so it also overlaps an input it
// holds; a single file only overlaps when it is the input or lies inside it.
Overlap OutputOverlap(const std::string& input, const std::string& output, bool folder);
// "is", "lies inside", "holds": for messages.
const char* OverlapWords(Overlap overlap);

// The last line of `text` that is not empty, or "".
std::string LastLine(const std::string& text);
// The last line of a text file that is not empty, or "".
std::string LastLineOfFile(const std::string& file);

// Frames in a video as ffprobe counts them (the packets of its first video
// stream), or -1 when it cannot read the file: how a video is proved whole,
// since ffmpeg exits 0 even when its last write (the index) fails. ffprobe's
// answer passes through the file `scratch`, removed again.
int CountVideoFrames(const std::string& video, const std::string& scratch);

// SIGINT and SIGTERM (Ctrl-C, a kill) only set a flag from here on: the work
// in hand is finished, then the command ends tidily. A file-size limit
// (SIGXFSZ) makes a write fail with a reason instead of ending the process.
void CatchStopSignals();
bool StopRequested();
// How many stop signals have arrived: a later count than one taken before
// some work says a signal came during it.
int StopCount();

}  // namespace fxhost
