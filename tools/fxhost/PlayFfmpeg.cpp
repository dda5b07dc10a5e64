#include "tools/fxhost/PlayFfmpeg.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/fxhost/OutputFiles.h"
#include "tools/fxhost/Process.h"

namespace fxhost {

namespace fs = std::filesystem;

namespace {

// Recordings of this many frames and more say that they are being encoded.
constexpr int kSayEncodingFrom = 150;

// The last line of what `fd` holds that is not empty, or "".
std::string LastLineOf(int fd) {
  if (fd < 0) return "";
  std::string text;
  char block[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
    at += n;
  }
  return LastLine(text);
}

// Moves all `size` bytes through a pipe; false once the other end is gone.
bool Transfer(int fd, uint8_t* data, size_t size, bool reading) {
  // A pipe may move fewer bytes than asked, so the loop goes on from `done`. An end of file
  // partway through a frame also gives false, and the partial frame is not used.
  for (size_t done = 0; done < size;) {
    const ssize_t n = reading ? read(fd, data + done, size - done) : write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool FfmpegChild::Start(const std::vector<std::string>& args, bool writeToChild,
                        std::string* error) {
  if (!HaveProgram("ffmpeg")) {
    *error = "ffmpeg is not installed";
    return false;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    *error = "cannot make a pipe for ffmpeg";
    return false;
  }
  if (errorFd < 0) errorFd = memfd_create("fxhost-ffmpeg-log", MFD_CLOEXEC);
  std::vector<std::string> all = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    *error = "cannot start ffmpeg";
    return false;
  }
  if (pid == 0) {
    // A process group of its own: Ctrl-C at the terminal reaches fxhost,
    // which then closes a recording properly, and not ffmpeg halfway through.
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(writeToChild ? ends[0] : null, 0);
    dup2(writeToChild ? null : ends[1], 1);
    dup2(errorFd >= 0 ? errorFd : null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  fd = writeToChild ? ends[1] : ends[0];
  close(writeToChild ? ends[0] : ends[1]);
  return true;
}

// Closes the pipe first, which is end of input for an ffmpeg that reads from it, then blocks until
// the child exits. A killed child counts as failure, and so does a repeated call.
bool FfmpegChild::Stop(bool kill) {
  if (fd >= 0) close(fd);
  fd = -1;
  if (pid <= 0) return false;
  // A camera ffmpeg may be stuck opening its device, where SIGTERM would wait.
  if (kill) ::kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FfmpegChild::~FfmpegChild() {
  Stop();
  if (errorFd >= 0) close(errorFd);
}

std::string FfmpegChild::FailureSummary() const {
  const std::string last = LastLineOf(errorFd);
  return last.empty() ? "no message" : last;
}

std::string FfmpegChild::LastErrorLine() const { return LastLineOf(errorFd); }

// Only signals: the pipe stays open for a thread still reading it, and Stop() must still reap the
// child.
void FfmpegChild::Kill() {
  if (pid > 0) ::kill(pid, SIGKILL);
}

CameraInput::~CameraInput() {
  // The reader ends when ffmpeg does; only then is its pipe closed.
  child.Kill();
  if (reader.joinable()) reader.join();
  child.Stop();
}

bool CameraInput::Open(const std::string& dev, int w, int h, std::chrono::milliseconds timeout,
                       std::string* error) {
  device = dev;
  width = w;
  height = h;
  std::error_code ec;
  if (!fs::exists(device, ec)) {
    *error = "camera " + device + " does not exist";
    return false;
  }
  // A 1280x720 camera in a 640x640 frame is scaled to 640x360, with bars of (640-360)/2 = 140 rows
  // above and below. The rgba format comes before the pad so that the bars can have alpha 0.
  const std::string size = std::to_string(w) + ":" + std::to_string(h);
  // Letterboxed: the bars are transparent, so the effect sees no performer there.
  const std::string filter = "scale=" + size + ":force_original_aspect_ratio=decrease,format=rgba,pad=" +
                             size + ":(ow-iw)/2:(oh-ih)/2:color=black@0";
  if (!child.Start({"-f", "v4l2", "-i", device, "-vf", filter, "-f", "rawvideo", "-pix_fmt",
                    "rgba", "-"},
                   false, error)) {
    *error = "camera " + device + ": " + *error;
    return false;
  }
  reader = std::thread(&CameraInput::Read, this);
  std::unique_lock<std::mutex> lock(mutex);
  if (arrived.wait_for(lock, timeout, [&] { return haveFrame || ended; }) && haveFrame)
    return true;
  // Taken before the kill, which makes the reader set `ended` too. The lock must then be released,
  // because Read() needs it to finish and join() would otherwise deadlock.
  const bool timedOut = !ended;
  lock.unlock();
  child.Kill();
  reader.join();
  child.Stop();
  const std::string why = child.LastErrorLine();
  *error = "camera " + device + (timedOut ? " gave no picture within " +
                                                std::to_string(timeout.count() / 1000) +
                                                " s (busy or not a camera?)"
                                          : " cannot be read" + (why.empty() ? "" : ": " + why));
  return false;
}

// Fills a private frame without the lock, so Latest() waits only for a swap and not for the
// camera.
void CameraInput::Read() {
  Image frame(width, height);
  while (Transfer(child.Pipe(), frame.pixels.data(), frame.pixels.size(), true)) {
    std::lock_guard<std::mutex> lock(mutex);
    std::swap(latest, frame);
    // The buffer swapped back may have another size. An empty one would make Transfer() succeed at
    // once without reading anything.
    if (frame.pixels.size() != latest.pixels.size()) frame = Image(width, height);
    haveFrame = true;
    arrived.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex);
  ended = true;
  arrived.notify_all();
}

// Copies the newest frame without waiting for a new one, so callers may get the same picture twice
// or miss some.
bool CameraInput::Latest(Image* out, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex);
  if (ended) {
    *error = "camera " + device + " stopped";
    return false;
  }
  *out = latest;
  return true;
}

// Without Stop() the recording is dropped: only the temporary stream exists by then, and it is
// removed.
Recorder::~Recorder() {
  if (recording) {
    child.Stop();
    std::error_code ec;
    fs::remove(stream, ec);
  }
}

bool Recorder::Start(const std::string& file, int w, int h, std::string* error) {
  path = file;
  width = w;
  height = h;
  frames = 0;
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) {
    *error = "cannot make the folder of " + path;
    return false;
  }
  // Stop() reads the video back with ffprobe: without it every recording
  // would be thrown away at the end, so none is begun.
  if (!HaveProgram("ffprobe")) {
    *error = "ffprobe is not installed (not on the PATH); it reads the recording back";
    return false;
  }
  stream = ScratchName(path, "stream") + ".mkv";
  // Kept losslessly at a nominal rate while recording; Stop() encodes it at
  // the rate measured meanwhile.
  if (!child.Start({"-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                    std::to_string(w) + "x" + std::to_string(h), "-r", "30", "-i", "-", "-vf",
                    "vflip", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", stream},
                   true, error))
    return false;
  recording = true;
  return true;
}

// Takes width * height * 4 bytes and blocks while the pipe is full. The times of the first and
// last calls give Stop() its rate.
bool Recorder::Add(const uint8_t* pixels, std::string* error) {
  if (!recording) return false;
  const auto now = std::chrono::steady_clock::now();
  if (frames == 0) first = now;
  last = now;
  if (!Transfer(child.Pipe(), const_cast<uint8_t*>(pixels), static_cast<size_t>(width) * height * 4,
                false)) {
    *error = "recording stopped: " + child.LastErrorLine();
    recording = false;
    child.Stop();
    return false;
  }
  ++frames;
  return true;
}

bool Recorder::Stop(double* rate, std::string* error) {
  if (!recording) return false;
  recording = false;
  const bool encoded = child.Stop(false);
  const std::string why = child.LastErrorLine();
  const double seconds = std::chrono::duration<double>(last - first).count();
  *rate = frames > 1 && seconds > 0.0 ? (frames - 1) / seconds : 30.0;
  bool ok = encoded;
  error->clear();
  if (ok) {
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.3f", *rate);
    // Encoding runs at a few hundred frames a second at the window's size:
    // more than a moment for anything longer than a few seconds.
    if (frames >= kSayEncodingFrom)
      std::fprintf(stderr, "fxhost play: encoding the %d frames recorded (%.0f s) into %s ...\n",
                   frames, seconds, path.c_str());
    // Written whole under a temporary name (with the .mp4 that tells ffmpeg
    // the format), then renamed: an interrupted encode leaves no half file.
    ok = WriteWhole(
        path,
        [&](const std::string& temporary, std::string* e) {
          FfmpegChild encode;
          // The input's own timestamps are replaced by the measured rate
          // (-r before -i), so frame N lands at N / rate exactly; re-timing
          // inside the filter left the last frame its nominal 1/30 s, which a
          // faster output rate filled with copies of it.
          if (!encode.Start({"-y", "-r", rateText, "-i", stream, "-vf",
                             "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-r", rateText, "-c:v",
                             "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                             temporary},
                            true, e))
            return false;
          const bool ran = encode.Stop(false);
          // ffmpeg's exit code is no proof: the file is read back.
          const int count = ran ? CountVideoFrames(temporary, ScratchName(path, "probe")) : -1;
          if (count == frames) return true;
          *e = count < 0 ? "ffmpeg could not write " + path + ": " + encode.FailureSummary()
                         : "ffmpeg wrote " + std::to_string(count) + " of the " +
                               std::to_string(frames) + " frames recorded into " + path +
                               "; it is not kept";
          return false;
        },
        error);
  } else {
    *error = "ffmpeg could not encode the recording: " + why;
  }
  std::error_code ec;
  fs::remove(stream, ec);
  return ok;
}

}  // namespace fxhost
