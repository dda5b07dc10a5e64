#include "tools/fxhost/InputSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tools/hostlib/Png.h"
#include "tools/hostlib/TestPerformer.h"

namespace fxhost {

namespace fs = std::filesystem;

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

bool RunProgram(const std::vector<std::string>& args, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (quiet) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

InputSource::~InputSource() {
  if (!tempFolder.empty()) {
    std::error_code ignored;
    fs::remove_all(tempFolder, ignored);
  }
}

bool InputSource::Open(const std::string& name, bool premult, int w, int h, std::string* error) {
  premultiplied = premult;
  width = w;
  height = h;
  if (name == "builtin") {
    kind = Kind::Builtin;
    return true;
  }
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    kind = Kind::Sequence;
    return ListPngSequence(name, &files, error);
  }
  if (!fs::exists(name, ec)) {
    *error = "input '" + name + "' does not exist";
    return false;
  }
  std::string pngError;
  if (ReadPng(name, &still, &pngError)) {
    kind = Kind::Still;
    if (!premultiplied) PremultiplyAlpha(still);
    return true;
  }
  // Not a PNG: a video, when ffmpeg can decode it.
  if (!HaveProgram("ffmpeg")) {
    *error = pngError;
    return false;
  }
  char pattern[] = "/tmp/fxhost-video-XXXXXX";
  if (!mkdtemp(pattern)) {
    *error = "cannot make a folder for the decoded video";
    return false;
  }
  tempFolder = pattern;
  // Straight alpha is kept when the video has it (png carries rgba).
  if (!RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", name, "-pix_fmt", "rgba",
                   tempFolder + "/%05d.png"},
                  true)) {
    *error = "'" + name + "' is neither a PNG nor a video ffmpeg can read";
    return false;
  }
  kind = Kind::Sequence;
  return ListPngSequence(tempFolder, &files, error);
}

bool InputSource::Frame(int index, double t, Image* out, std::string* error) {
  switch (kind) {
    case Kind::Builtin:
      *out = RenderTestPerformer(t, width, height);
      return true;
    case Kind::Still:
      *out = still;
      return true;
    case Kind::Sequence: {
      const int i = index % static_cast<int>(files.size());
      if (i != cachedIndex) {
        if (!ReadPng(files[static_cast<size_t>(i)], &cached, error)) return false;
        if (!premultiplied) PremultiplyAlpha(cached);
        cachedIndex = i;
      }
      *out = cached;
      return true;
    }
  }
  return false;
}

}  // namespace fxhost
