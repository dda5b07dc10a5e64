// ffmpeg as a child process of `fxhost play`: a camera read as raw frames,
// and a recording written from the frames the window shows. Linux only.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/hostlib/Image.h"

namespace fxhost {

// One ffmpeg run with a pipe to its standard input or from its standard
// output; its standard error goes to a file in memory (no name on any disk,
// so nothing outlives the process), for the one line we report.
class FfmpegChild {
 public:
  ~FfmpegChild();
  // `args` without the program name. `writeToChild`: the pipe feeds ffmpeg's
  // input, else it carries ffmpeg's output.
  bool Start(const std::vector<std::string>& args, bool writeToChild, std::string* error);
  int Pipe() const { return fd; }
  // Ends ffmpeg at once; the pipe stays open until Stop().
  void Kill();
  // Closes the pipe and waits for ffmpeg; `kill` ends it at once first. True when it
  // exited with 0.
  bool Stop(bool kill = true);
  // The last line ffmpeg wrote to its standard error, or "".
  std::string LastErrorLine() const;
  // After a failure: that last line, or "no message".
  std::string FailureSummary() const;

 private:
  pid_t pid = -1;
  int fd = -1;
  int errorFd = -1;
};

// A V4L2 camera through ffmpeg, letterboxed into width x height. A reader
// thread keeps the latest frame.
class CameraInput {
 public:
  ~CameraInput();
  // Fails with one line when ffmpeg is missing, the device does not exist, or
  // no frame arrives within `timeout` (a busy device, one that never answers).
  bool Open(const std::string& device, int width, int height, std::chrono::milliseconds timeout,
            std::string* error);
  // The latest frame: premultiplied RGBA, top row first. False (with one
  // line) once the camera has stopped.
  bool Latest(Image* out, std::string* error);

 private:
  void Read();

  std::string device;
  int width = 0, height = 0;
  FfmpegChild child;
  std::thread reader;
  std::mutex mutex;
  std::condition_variable arrived;
  Image latest;
  bool haveFrame = false;
  bool ended = false;
};

// Records frames through ffmpeg (H.264 in MP4). The file's frame rate is the
// rate frames were actually added, measured from the first to the last. The
// lossless stream kept meanwhile lies hidden beside the file.
class Recorder {
 public:
  ~Recorder();
  bool Start(const std::string& path, int width, int height, std::string* error);
  bool IsRecording() const { return recording; }
  const std::string& Path() const { return path; }
  int Width() const { return width; }
  int Height() const { return height; }
  // width x height RGBA bytes, rows bottom-up (as glReadPixels gives them).
  bool Add(const uint8_t* pixels, std::string* error);
  // Ends the recording and writes the file, read back to hold every frame;
  // *rate gets the stated rate. A long recording says on standard error
  // that it is being encoded, which takes a while.
  bool Stop(double* rate, std::string* error);

 private:
  FfmpegChild child;
  std::string path, stream;
  int width = 0, height = 0;
  int frames = 0;
  bool recording = false;
  std::chrono::steady_clock::time_point first, last;
};

}  // namespace fxhost
