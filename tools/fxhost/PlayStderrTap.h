// Reads this process's standard error while passing it on, and keeps the
// last line that starts with a given prefix: how `fxhost play` shows the
// plugin's section times (printed to standard error) in its panel.
#pragma once
#include <mutex>
#include <string>
#include <thread>

namespace fxhost {

class StderrTap {
 public:
  ~StderrTap() { Stop(); }
  // False when standard error cannot be redirected; it is then left alone.
  bool Start(const std::string& prefix);
  // Puts standard error back and ends the reader.
  void Stop();
  std::string LastLine();

 private:
  void Read();

  std::string prefix;
  int savedFd = -1;
  int readFd = -1;
  std::thread reader;
  std::mutex mutex;
  std::string lastLine;
};

}  // namespace fxhost
