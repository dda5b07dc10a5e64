// fxhost: a headless FFGL host for the command line.
//   fxhost info PLUGIN     the plugin record and its parameter panel
//   fxhost render PLUGIN   run frames and write what the host shows
//   fxhost play PLUGIN     a live window with a parameter panel (Linux)
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/fxhost/Commands.h"

namespace {

void Usage(FILE* to) {
  std::fputs(
      "usage: fxhost <command> [options]\n"
      "  info PLUGIN      print the plugin record and its parameters\n"
      "  render PLUGIN    run frames and write PNGs (fxhost render for its options)\n"
#ifdef FXHOST_HAVE_PLAY
      "  play PLUGIN      a live window with a parameter panel (fxhost play for its options)\n"
#endif
      ,
      to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  const std::string command = argv[1];
  if (command == "-h" || command == "--help" || command == "help") {
    Usage(stdout);
    return 0;
  }
  if (command == "info") return fxhost::RunInfo(argc - 2, argv + 2);
  if (command == "render") return fxhost::RunRender(argc - 2, argv + 2);
#ifdef FXHOST_HAVE_PLAY
  if (command == "play") return fxhost::RunPlay(argc - 2, argv + 2);
#endif
  std::fprintf(stderr, "fxhost: unknown command '%s' (try 'fxhost --help')\n", command.c_str());
  return 2;
}
