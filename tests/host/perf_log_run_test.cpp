// A live run of the host tool with the performance log switched on: the log
// appears in the user's documents folder with one line per 5 seconds.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(PerfLogRun, ThirteenLiveSecondsWriteTwoLinesInTheDocumentedFormat) {
  const fs::path home = fs::path(QIV_TEST_OUTPUT_DIR) / "perf-home";
  fs::remove_all(home);
  const fs::path folder = home / "Documents" / "QivFX";
  fs::create_directories(folder);
  // The documents folder comes from HOME; nothing else may point elsewhere.
  const std::string command = "env -u XDG_DOCUMENTS_DIR -u OneDrive -u USERPROFILE -u PUBLIC HOME=" +
                              home.string() + " FX_PERF= " + QIV_FXHOST_PATH + " render " +
                              QIV_PLUGIN_PATH +
                              " --size 64x36 --fps 30 --frames 390 --realtime --quiet --out " +
                              (home / "last.png").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

  std::ifstream in(folder / "perf.log");
  ASSERT_TRUE(in.good()) << "no perf.log in " << folder;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);

  // "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)"
  const std::regex format(
      R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)  (.{16})  ( {0,4}\d+)x(\d+ *) scale ( {0,2}\d+)%  )"
      R"(( *[\d.]+) fps  gpu ( *-?[\d.]+) ms \(max ( *[\d.]+)\)  cpu ( *[\d.]+) ms \(max ( *[\d.]+)\)$)");
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, format));
    EXPECT_EQ(m[2].str(), "Qiv Glorp       ");
    EXPECT_EQ(m[3].str(), "   64");
    EXPECT_EQ(m[4].str(), "36   ");
    EXPECT_EQ(std::stoi(m[5].str()), 100);
    EXPECT_GT(std::stod(m[6].str()), 0.0);
    const double gpuMean = std::stod(m[7].str()), gpuMax = std::stod(m[8].str());
    // -1.00 means no GPU sample arrived in the interval; the maximum is then 0.
    if (gpuMean < 0) {
      EXPECT_EQ(m[7].str(), " -1.00");
      EXPECT_EQ(gpuMax, 0.0);
    } else {
      EXPECT_LE(gpuMean, gpuMax);
    }
    EXPECT_LE(std::stod(m[9].str()), std::stod(m[10].str()));
  }
}

}  // namespace

namespace {

TEST(PassTimesRun, SixtyFramesPrintTwoLinesOfEightSections) {
  const fs::path errFile = fs::path(QIV_TEST_OUTPUT_DIR) / "pass-times.txt";
  const fs::path picture = fs::path(QIV_TEST_OUTPUT_DIR) / "pass-times.png";
  fs::remove(errFile);
  fs::remove(picture);
  const std::string command = std::string("FX_PASS_TIMES=1 ") + QIV_FXHOST_PATH + " render " +
                              QIV_PLUGIN_PATH + " --size 64x36 --frames 60 --quiet --out " +
                              picture.string() + " 2>" + errFile.string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::ifstream in(errFile);
  const std::regex line(
      R"(^passes ms: stab [\d.]+ fields [\d.]+ hist [\d.]+ pre [\d.]+ state [\d.]+ )"
      R"(main [\d.]+ blit [\d.]+ debris [\d.]+$)");
  int count = 0;
  for (std::string text; std::getline(in, text);) {
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    ++count;
  }
  EXPECT_EQ(count, 2);
}

}  // namespace
