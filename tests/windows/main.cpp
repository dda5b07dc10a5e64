// Test runner; also the child program of the process tests (see
// process_test.cpp), which is this executable started again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string FromHex(const char* hex) {
  std::string text;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
    text += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // Child: exits 0 when the one argument after the hex text arrived intact.
  if (argc >= 2 && std::strcmp(argv[1], "--expect-hex") == 0)
    return argc == 4 && FromHex(argv[2]) == argv[3] ? 0 : 1;
  if (argc >= 3 && std::strcmp(argv[1], "--exit") == 0) return std::atoi(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
