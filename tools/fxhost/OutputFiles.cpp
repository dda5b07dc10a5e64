/*
 * Checks output folders, writes files through a temporary name and notes requests to stop.
 * PrepareFolder records each folder it makes in a list that RemoveEmptyFolders can take back.
 * WriteWhole lets a callback fill the temporary file and then renames it. The signal handler sets
 * a flag that loops poll through StopRequested.
 */
#include "tools/fxhost/OutputFiles.h"

#include <csignal>
#include <filesystem>
#include <fstream>

#include "tools/fxhost/Process.h"

namespace fxhost {

namespace fs = std::filesystem;

namespace {

// A volatile sig_atomic_t is what a signal handler may portably write. Nothing resets it, so a
// request stays in force.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStopSignal(int) { g_stop = 1; }

}  // namespace

void CatchStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

bool StopRequested() { return g_stop != 0; }

bool PrepareFolder(const std::string& folder, std::vector<std::string>* made, std::string* error) {
  // An empty name stands for the current directory, as the parent of a bare file name is empty.
  const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
  std::error_code ec;
  // The folders that do not exist yet, outermost first.
  std::vector<fs::path> missing;
  // With just "a" present, "a/b/c" collects "a/b" and then "a/b/c". The walk ends at an existing
  // folder, an empty path or a root, which is its own parent.
  for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.insert(missing.begin(), p);
    if (p == p.parent_path()) break;
  }
  for (const fs::path& p : missing) {
    // The second test accepts a folder that appeared between the walk and this call.
    if (!fs::create_directory(p, ec) && !fs::is_directory(p, ec)) {
      *error = "cannot make the folder " + p.string() + (ec ? ": " + ec.message() : "");
      RemoveEmptyFolders(*made);
      return false;
    }
    made->push_back(p.string());
  }
  if (!fs::is_directory(dir, ec)) {
    *error = dir.string() + " is not a folder";
    return false;
  }
  const fs::path probe = dir / (".fxhost-probe-" + std::to_string(ProcessId()));
  bool writable = static_cast<bool>(std::ofstream(probe));
  // The removal stands first in the && so that it runs even when the stream did not open.
  writable = fs::remove(probe, ec) && writable;
  if (!writable) {
    *error = "cannot write in the folder " + dir.string();
    RemoveEmptyFolders(*made);
    return false;
  }
  return true;
}

void RemoveEmptyFolders(const std::vector<std::string>& made) {
  std::error_code ec;
  // Going backwards empties a parent of its child before the parent is looked at.
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
}

std::string TemporaryName(const std::string& path) {
  const fs::path p(path);
  // In process 42, "out/clip.mp4" becomes "out/.clip.part-42.mp4".
  const std::string name = "." + p.stem().string() + ".part-" + std::to_string(ProcessId()) +
                           p.extension().string();
  return (p.parent_path() / name).string();
}

bool WriteWhole(const std::string& path,
                const std::function<bool(const std::string& temporary, std::string* error)>& write,
                std::string* error) {
  const std::string temporary = TemporaryName(path);
  std::error_code ec;
  if (!write(temporary, error)) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    // Some systems will not rename over an existing file.
    std::error_code ignored;
    fs::remove(path, ignored);
    ec.clear();
    fs::rename(temporary, path, ec);
  }
  if (ec) {
    fs::remove(temporary, ec);
    *error = "cannot write " + path + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace fxhost
