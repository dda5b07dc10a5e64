/*
 * Checks the places a run will write to before the work starts, and gives each result its own name
 * only once it is complete. PrepareOutput goes through PrepareFolder, which records new folders in
 * the caller's list so that RemoveEmptyFolders can undo them. WriteWhole comes later and hands the
 * caller's writer a name from TemporaryName in the same folder, so its last step is a rename and
 * not a copy. The process id in hidden names keeps concurrent runs apart. The only shared state is
 * the signal count, which nothing else here consults, so callers have to poll it between steps.
 */
#include "tools/fxhost/OutputFiles.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tools/fxhost/Process.h"

namespace fxhost {

namespace fs = std::filesystem;

namespace {

// Written inside a signal handler, where the language allows little more than a volatile
// sig_atomic_t.
volatile std::sig_atomic_t g_stops = 0;

extern "C" void OnStopSignal(int) { g_stops = g_stops + 1; }

}  // namespace

void CatchStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool StopRequested() { return g_stops != 0; }

int StopCount() { return static_cast<int>(g_stops); }

namespace {

// The reason the last failed C call gave, read at once.
std::string LastCallReason() { return std::generic_category().message(errno); }

// Renames, keeping the reason of a failure.
bool Rename(const fs::path& from, const fs::path& to, std::error_code* reason) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec && reason) *reason = ec;
  return !ec;
}

}  // namespace

bool PrepareFolder(const std::string& folder, std::vector<std::string>* made, std::string* error) {
  const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
  std::error_code ec;
  // The folders that do not exist yet, outermost first.
  std::vector<fs::path> missing;
  // Walks upwards until a folder exists: for "a/b/c" with only "a" present, missing becomes "a/b",
  // "a/b/c". A relative path ends the walk when its parent is empty.
  for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.insert(missing.begin(), p);
    // The parent of a root is the root itself, so the walk would never end without this.
    if (p == p.parent_path()) break;
  }
  for (const fs::path& p : missing) {
    std::error_code madeError;
    if (!fs::create_directory(p, madeError)) {
      // Made meanwhile by someone else is as good; otherwise the reason is
      // the one create_directory got, not what a later look at the path says.
      std::error_code look;
      if (madeError || !fs::is_directory(p, look)) {
        *error = "cannot make the folder " + p.string() +
                 (madeError ? ": " + madeError.message() : ": it is not a folder");
        // The list may hold folders from earlier calls of the same run; those still empty go too.
        RemoveEmptyFolders(*made);
        return false;
      }
      continue;
    }
    made->push_back(p.string());
  }
  if (!fs::is_directory(dir, ec)) {
    *error = dir.string() + " is not a folder";
    return false;
  }
  const fs::path probe = dir / (".fxhost-probe-" + std::to_string(ProcessId()));
  std::FILE* file = std::fopen(probe.string().c_str(), "wb");
  // Has to directly follow fopen, as later calls may overwrite errno.
  const std::string reason = file ? "" : LastCallReason();
  if (file) std::fclose(file);
  std::error_code removed;
  if (file && !fs::remove(probe, removed)) {
    *error = "cannot write in the folder " + dir.string() + ": " + removed.message();
    return false;
  }
  if (!file) {
    *error = "cannot write in the folder " + dir.string() + ": " + reason;
    RemoveEmptyFolders(*made);
    return false;
  }
  return true;
}

bool PrepareOutput(const std::string& path, std::vector<std::string>* made, std::string* error) {
  const fs::path file(path);
  if (!PrepareFolder(file.parent_path().string(), made, error)) return false;
  std::error_code ec;
  // Looks at a link itself, not its target, because rename acts on the link too. A dangling link
  // therefore counts as an existing file and goes through the rename test.
  const fs::file_status status = fs::symlink_status(file, ec);
  if (!fs::exists(status)) return true;
  if (fs::is_directory(status)) {
    *error = "cannot write " + path + ": it is a folder";
    return false;
  }
  const fs::path aside = TemporaryName(path);
  std::error_code reason;
  if (!Rename(file, aside, &reason)) {
    *error = "cannot replace " + path + ": " + reason.message();
    return false;
  }
  // If this fails, the user's file still exists under the aside name, which is why the message
  // gives it.
  if (!Rename(aside, file, &reason)) {
    *error = "cannot replace " + path + ": it could not be put back from " + aside.string() +
             ": " + reason.message();
    return false;
  }
  return true;
}

// Only the path's side is lowered, so `extension` must be passed in lower case with its dot:
// "shot.PNG" matches ".png".
bool HasExtension(const std::string& path, const std::string& extension) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == extension;
}

void RemoveEmptyFolders(const std::vector<std::string>& made) {
  std::error_code ec;
  // Backwards, since an outer folder only becomes empty once the inner ones are gone.
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
}

std::string TemporaryName(const std::string& path) {
  const fs::path p(path);
  // For process 42, "out/clip.mp4" becomes "out/.clip.part-42.mp4".
  const std::string name = "." + p.stem().string() + ".part-" + std::to_string(ProcessId()) +
                           p.extension().string();
  return (p.parent_path() / name).string();
}

std::string ScratchName(const std::string& path, const std::string& what) {
  const fs::path p(path);
  // The extension is dropped: "out/clip.mp4" with "log" gives "out/.clip.log-42" for process 42.
  // Paths differing only in extension share a name for the same `what`.
  const std::string name = "." + p.stem().string() + "." + what + "-" + std::to_string(ProcessId());
  return (p.parent_path() / name).string();
}

bool MakeScratchFolder(const std::string& path, const std::string& what, std::string* folder,
                       std::string* error) {
  const std::string name = ScratchName(path, what);
  std::error_code ec;
  // Clears leftovers of an earlier process that had the same id. A failure shows in the next call,
  // which returns false without an error code when the folder is still there.
  fs::remove_all(name, ec);
  if (!fs::create_directory(name, ec)) {
    *error = "cannot make the folder " + name + ": " + (ec ? ec.message() : "it is in the way");
    return false;
  }
  *folder = name;
  return true;
}

namespace {

// The real path: absolute, links resolved as far as the path exists, no
// trailing separator.
fs::path RealPath(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = fs::path(path);
  fs::path real = fs::weakly_canonical(absolute, ec);
  if (ec) real = absolute.lexically_normal();
  // "out/" ends in an empty component and would not compare equal to "out"; a bare root stays as
  // it is.
  while (real.has_parent_path() && real.filename().empty() && real != real.root_path())
    real = real.parent_path();
  return real;
}

// `inner` is `outer` or lies somewhere under it.
bool Under(const fs::path& inner, const fs::path& outer) {
  // Compares whole components, so "/a/bc" does not count as lying under "/a/b".
  auto o = outer.begin();
  for (auto i = inner.begin(); o != outer.end(); ++o, ++i)
    if (i == inner.end() || *i != *o) return false;
  return true;
}

}  // namespace

Overlap OutputOverlap(const std::string& input, const std::string& output, bool folder) {
  const fs::path in = RealPath(input), out = RealPath(output);
  std::error_code ec;
  // equivalent also finds hard links, which resolve to different paths. It needs existing files;
  // for an output not yet made it yields false and the path comparisons decide.
  if (in == out || fs::equivalent(in, out, ec)) return Overlap::Same;
  if (Under(out, in)) return Overlap::Inside;
  if (folder && Under(in, out)) return Overlap::Holds;
  return Overlap::None;
}

const char* OverlapWords(Overlap overlap) {
  switch (overlap) {
    case Overlap::Same: return "is";
    case Overlap::Inside: return "lies inside";
    case Overlap::Holds: return "holds";
    case Overlap::None: break;
  }
  return "";
}

namespace {

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // Steps past the inserted text, so a replacement that contains `from` is not replaced again.
  for (size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size())
    text->replace(at, from.size(), to);
}

}  // namespace

std::string LastLine(const std::string& text) {
  // For "a\nb\r\n" the end is at 2 and the break before it at 1, giving "b".
  size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return "";
  const size_t start = text.find_last_of("\r\n", end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string LastLineOfFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return LastLine(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

int CountVideoFrames(const std::string& video, const std::string& scratch) {
  std::error_code ec;
  // An old answer must not be taken for this run's if ffprobe writes nothing.
  fs::remove(scratch, ec);
  const bool read = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                "-count_packets", "-show_entries", "stream=nb_read_packets",
                                "-of", "csv=p=0", video},
                               false, scratch);
  const std::string last = LastLineOfFile(scratch);
  fs::remove(scratch, ec);
  char* end = nullptr;
  const long count = std::strtol(last.c_str(), &end, 10);
  // The whole line must be a number: "120" gives 120, while "N/A" stops strtol at its first
  // character. The empty check is needed because strtol reads "" as 0 with nothing left over.
  if (!read || last.empty() || *end != '\0' || count < 0) return -1;
  return static_cast<int>(count);
}

bool WriteWhole(const std::string& path,
                const std::function<bool(const std::string& temporary, std::string* error)>& write,
                std::string* error) {
  const std::string temporary = TemporaryName(path);
  std::error_code ignored;
  if (!write(temporary, error)) {
    fs::remove(temporary, ignored);
    // The writer only knows the temporary name, so its message is reworded after the fact.
    ReplaceAll(error, temporary, path);
    return false;
  }
  // Keeps the first rename's error for the message; the retry after removing the old file passes
  // nullptr so as not to overwrite it.
  std::error_code reason;
  // Some systems will not rename over an existing file.
  if (!Rename(temporary, path, &reason) &&
      !(fs::remove(path, ignored) && Rename(temporary, path, nullptr))) {
    fs::remove(temporary, ignored);
    *error = "cannot write " + path + ": " + reason.message();
    return false;
  }
  return true;
}

}  // namespace fxhost
