#include "tools/fxhost/OutputFiles.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <filesystem>

#include "tools/fxhost/Process.h"

namespace fxhost {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStopSignal(int) { g_stop = 1; }

}  // namespace

void CatchStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

bool StopRequested() { return g_stop != 0; }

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
  for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.insert(missing.begin(), p);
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
  if (!Rename(aside, file, &reason)) {
    *error = "cannot replace " + path + ": it could not be put back from " + aside.string() +
             ": " + reason.message();
    return false;
  }
  return true;
}

bool HasExtension(const std::string& path, const std::string& extension) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == extension;
}

void RemoveEmptyFolders(const std::vector<std::string>& made) {
  std::error_code ec;
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
}

std::string TemporaryName(const std::string& path) {
  const fs::path p(path);
  const std::string name = "." + p.stem().string() + ".part-" + std::to_string(ProcessId()) +
                           p.extension().string();
  return (p.parent_path() / name).string();
}

bool WriteWhole(const std::string& path,
                const std::function<bool(const std::string& temporary, std::string* error)>& write,
                std::string* error) {
  const std::string temporary = TemporaryName(path);
  std::error_code ignored;
  if (!write(temporary, error)) {
    fs::remove(temporary, ignored);
    return false;
  }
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
