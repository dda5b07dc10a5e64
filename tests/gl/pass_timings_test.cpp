// GPU timers on a real context: the performance log's timestamp ring and the
// per-section pass timings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics/PassTimings.h"
#include "diagnostics/PerfLog.h"
#include "framework/RenderTarget.h"
#include "tools/hostlib/HeadlessGL.h"

namespace {

// Some GPU work for a timer to measure.
void Work(fx::RenderTarget& target) {
  for (int i = 0; i < 4; ++i) target.Clear();
}

// >>timestamp ring

// The log is on through "FX_PERF", and the clock is fake so that no line
// falls due (it would go to the current directory).
class OnSystem : public fx::PerfSystem {
 public:
  double now = 10.0;
  double Now() const override { return now; }
  bool HasEnv(const char* name) const override { return std::string(name) == "FX_PERF"; }
  const std::vector<std::string>& Folders() const override { return none; }
  std::vector<std::string> none;
};

// Query reads seen through GLEW's entry points.
struct QueryReads {
  int availableAnswers = 0;  // GL_QUERY_RESULT_AVAILABLE answered yes
  int resultReads = 0;       // GL_QUERY_RESULT read, which waits for the GPU
  PFNGLGETQUERYOBJECTIVPROC realGetiv = nullptr;
  PFNGLGETQUERYOBJECTUI64VPROC realGetui64v = nullptr;
};
QueryReads reads;

void GLAPIENTRY CountingGetiv(GLuint id, GLenum pname, GLint* params) {
  reads.realGetiv(id, pname, params);
  if (pname == GL_QUERY_RESULT_AVAILABLE && *params) ++reads.availableAnswers;
  if (pname == GL_QUERY_RESULT) ++reads.resultReads;
}
void GLAPIENTRY CountingGetui64v(GLuint id, GLenum pname, GLuint64* params) {
  reads.realGetui64v(id, pname, params);
  if (pname == GL_QUERY_RESULT) ++reads.resultReads;
}

// Routes the two query-object reads through the counters for one scope.
class CountQueryReads {
 public:
  CountQueryReads() {
    reads = QueryReads();
    reads.realGetiv = __glewGetQueryObjectiv;
    reads.realGetui64v = __glewGetQueryObjectui64v;
    __glewGetQueryObjectiv = CountingGetiv;
    __glewGetQueryObjectui64v = CountingGetui64v;
  }
  ~CountQueryReads() {
    __glewGetQueryObjectiv = reads.realGetiv;
    __glewGetQueryObjectui64v = reads.realGetui64v;
  }
  CountQueryReads(const CountQueryReads&) = delete;
  CountQueryReads& operator=(const CountQueryReads&) = delete;
};

TEST(PerfLogGL, TimestampRingPollsAndYieldsSamples) {
  fxhost::HeadlessGL gl;
  std::string error;
  ASSERT_TRUE(gl.Create(&error)) << error;
  fx::RenderTarget target;
  ASSERT_TRUE(target.Make(256, 256, GL_RGBA8));
  fx::detail::ResetPerfSwitchCache();
  OnSystem system;
  fx::PerfLog log(system);

  auto runFrames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      CountQueryReads counting;
      log.PerfBeginFrame();
      // Two timestamps are read for every pair whose end said it was ready,
      // and no result is read otherwise: nothing waits for the GPU.
      EXPECT_EQ(reads.resultReads, 2 * reads.availableAnswers) << "frame " << i;
      Work(target);
      system.now += 0.004;
      log.PerfEndFrame(256, 256, 1.0f);
      system.now += 0.0127;
      // Stands in for the host's buffer swap, which hands the frame to the GPU.
      glFlush();
    }
  };

  // When results arrive depends on the rasteriser's threads; once the GPU has
  // caught up, the next frame start collects every pending pair.
  auto catchUp = [&] {
    glFinish();
    runFrames(1);
  };

  runFrames(12);
  catchUp();
  ASSERT_TRUE(log.On());
  const int samples = log.Interval().gpuSamples;
  EXPECT_GT(samples, 0);
  EXPECT_LE(samples, log.Interval().frames);
  EXPECT_GT(log.Interval().gpuMax, 0.0);
  EXPECT_TRUE(std::isfinite(log.Interval().gpuSum));

  // After clean-up the queries are made again and samples keep coming.
  log.Release();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  runFrames(12);
  catchUp();
  EXPECT_GT(log.Interval().gpuSamples, samples);
  log.Release();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  fx::detail::ResetPerfSwitchCache();
}

// >>pass timings

class PassTimingsGL : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gl.Create(&error)) << error;
    ASSERT_TRUE(target.Make(256, 256, GL_RGBA8));
    // llvmpipe times a query open during the first rendering of a context
    // from zero, reporting the machine's uptime. A host has drawn long before
    // a plugin's first frame; this stands in for it.
    target.Clear();
    glFinish();
    out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    fx::detail::ResetPassTimes(true, out);
  }
  void TearDown() override {
    // The queries are process-wide; they go while their context is current.
    fx::detail::ResetPassTimes(false, stderr);
    if (out) std::fclose(out);
  }

  std::vector<std::string> Lines() {
    std::fflush(out);
    std::rewind(out);
    std::vector<std::string> lines;
    std::string line;
    for (int c; (c = std::fgetc(out)) != EOF;) {
      line.push_back(static_cast<char>(c));
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      }
    }
    EXPECT_EQ(line, "") << "unterminated line";
    return lines;
  }

  fxhost::HeadlessGL gl;
  fx::RenderTarget target;
  FILE* out = nullptr;
};

TEST_F(PassTimingsGL, OneLinePerThirtyFramesWithEightMeans) {
  ASSERT_TRUE(fx::PassTimesEnabled());
  for (int frame = 1; frame <= 60; ++frame) {
    for (int slot = 0; slot < fx::kPassSlotCount; ++slot) {
      fx::PassTimerBegin(slot);
      // A frame without a pre-pass still times its (empty) section.
      if (slot != fx::kPassPre) Work(target);
    }
    fx::PassTimesEndFrame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << frame;
    if (frame == 29 || frame == 30 || frame == 59) {
      EXPECT_EQ(Lines().size(), static_cast<size_t>(frame / 30)) << "after frame " << frame;
    }
  }

  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    double ms[fx::kPassSlotCount] = {};
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf "
                          "blit %lf debris %lf",
                          &ms[0], &ms[1], &ms[2], &ms[3], &ms[4], &ms[5], &ms[6], &ms[7]),
              8);
    for (double value : ms) {
      EXPECT_GE(value, 0.0);
      // A quarter-megapixel clear takes far less than a second per frame even
      // on a software rasteriser; more means a sum was not cleared or scaled.
      EXPECT_LT(value, 1000.0);
    }
  }

  // Frames that open no section add nothing; the sums start from zero after
  // each line.
  for (int frame = 0; frame < 30; ++frame) fx::PassTimesEndFrame();
  const std::vector<std::string> after = Lines();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2],
            "passes ms: stab 0.000 fields 0.000 hist 0.000 pre 0.000 state 0.000 main 0.000 blit "
            "0.000 debris 0.000\n");
}

}  // namespace
