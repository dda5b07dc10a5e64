// The GL call counter the frame counts rest on, tested on its own: a call
// made through it between BeginGLCounting and EndGLCounting is counted once
// under its entry point and sorted into objects made or state queries as the
// frame counts read them; a call outside is not counted; a frame of the copy
// effect shows its one draw; and every GL entry point the plugins import
// reaches the counter (a missing one would be counted as nothing at all).
#include <GL/glew.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/GLCallCounter.h"
#include "bench/PluginSession.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/PluginLibrary.h"

namespace {

class GLCallCounterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bench::InstallGLCallCounter();
    context = std::make_unique<fxhost::HeadlessGL>();
    if (!context->Create(&error)) context.reset();
  }
  static void TearDownTestSuite() {
    bench::ReleaseInputs();
    context.reset();
  }
  void SetUp() override { ASSERT_TRUE(context) << error; }

  // What `call` makes the counter see, counting on.
  static bench::GLCounts Counted(const std::function<void()>& call) {
    bench::ResetGLCounts();
    bench::BeginGLCounting();
    call();
    bench::EndGLCounting();
    return bench::GLCountsSinceReset();
  }

  static std::unique_ptr<fxhost::HeadlessGL> context;
  static std::string error;
};

std::unique_ptr<fxhost::HeadlessGL> GLCallCounterTest::context;
std::string GLCallCounterTest::error;

enum class Kind { StateQuery, ObjectMade };

struct CallCase {
  const char* entryPoint;
  Kind kind;
  std::function<GLuint()> call;            // returns the object it made, if any
  std::function<void(GLuint)> release;     // deletes that object, uncounted
};

TEST_F(GLCallCounterTest, EachStateQueryAndObjectMadeIsCountedOnceAndSorted) {
  GLint ints[4];
  GLfloat floats[4];
  GLboolean flag;
  GLdouble number;
  GLint64 wide;
  const auto none = [](GLuint) {};
  const CallCase cases[] = {
      {"glGetIntegerv", Kind::StateQuery, [&] { glGetIntegerv(GL_VIEWPORT, ints); return 0u; }, none},
      {"glGetFloatv", Kind::StateQuery,
       [&] { glGetFloatv(GL_COLOR_CLEAR_VALUE, floats); return 0u; }, none},
      {"glGetBooleanv", Kind::StateQuery, [&] { glGetBooleanv(GL_BLEND, &flag); return 0u; }, none},
      {"glGetDoublev", Kind::StateQuery,
       [&] { glGetDoublev(GL_DEPTH_CLEAR_VALUE, &number); return 0u; }, none},
      {"glGetInteger64v", Kind::StateQuery,
       [&] { glGetInteger64v(GL_TIMESTAMP, &wide); return 0u; }, none},
      {"glIsEnabled", Kind::StateQuery, [] { glIsEnabled(GL_BLEND); return 0u; }, none},
      {"glGenTextures", Kind::ObjectMade, [] { GLuint n = 0; glGenTextures(1, &n); return n; },
       [](GLuint n) { glDeleteTextures(1, &n); }},
      {"glGenFramebuffers", Kind::ObjectMade,
       [] { GLuint n = 0; glGenFramebuffers(1, &n); return n; },
       [](GLuint n) { glDeleteFramebuffers(1, &n); }},
      {"glGenRenderbuffers", Kind::ObjectMade,
       [] { GLuint n = 0; glGenRenderbuffers(1, &n); return n; },
       [](GLuint n) { glDeleteRenderbuffers(1, &n); }},
      {"glGenBuffers", Kind::ObjectMade, [] { GLuint n = 0; glGenBuffers(1, &n); return n; },
       [](GLuint n) { glDeleteBuffers(1, &n); }},
      {"glGenQueries", Kind::ObjectMade, [] { GLuint n = 0; glGenQueries(1, &n); return n; },
       [](GLuint n) { glDeleteQueries(1, &n); }},
      {"glGenVertexArrays", Kind::ObjectMade,
       [] { GLuint n = 0; glGenVertexArrays(1, &n); return n; },
       [](GLuint n) { glDeleteVertexArrays(1, &n); }},
      {"glCreateProgram", Kind::ObjectMade, [] { return glCreateProgram(); },
       [](GLuint n) { glDeleteProgram(n); }},
      {"glCreateShader", Kind::ObjectMade, [] { return glCreateShader(GL_FRAGMENT_SHADER); },
       [](GLuint n) { glDeleteShader(n); }},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.entryPoint);
    GLuint made = 0;
    const bench::GLCounts counts = Counted([&] { made = c.call(); });
    c.release(made);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(counts.Of(c.entryPoint), 1u);
    EXPECT_EQ(counts.total, 1u);
    const bench::PerFrame frame = bench::Summarise(counts, 0, 1);
    EXPECT_EQ(frame.glCalls, 1.0);
    EXPECT_EQ(frame.stateQueries, c.kind == Kind::StateQuery ? 1.0 : 0.0);
    EXPECT_EQ(frame.objectsMade, c.kind == Kind::ObjectMade ? 1.0 : 0.0);
    if (c.kind == Kind::ObjectMade) {
      EXPECT_NE(made, 0u) << "no object made";
    }
  }
}

TEST_F(GLCallCounterTest, CallsOutsideCountingAreNotCounted) {
  bench::ResetGLCounts();
  GLboolean flag;
  glGetBooleanv(GL_BLEND, &flag);
  GLuint query = 0;
  glGenQueries(1, &query);
  glDeleteQueries(1, &query);
  EXPECT_EQ(bench::GLCountsSinceReset().total, 0u);
  // And counting again sees them.
  const bench::GLCounts counts = Counted([&] {
    glGetBooleanv(GL_BLEND, &flag);
    glGenQueries(1, &query);
  });
  glDeleteQueries(1, &query);
  EXPECT_EQ(counts.Of("glGetBooleanv"), 1u);
  EXPECT_EQ(counts.Of("glGenQueries"), 1u);
}

// The copy effect draws its input once per frame: one glDrawArrays through
// the symbol the plugin imports, one program in use through GLEW's pointer,
// nothing made once it runs.
TEST_F(GLCallCounterTest, AFrameOfTheCopyEffectShowsItsOneDraw) {
  fxhost::PluginLibrary plugin;
  ASSERT_TRUE(plugin.Load(QIV_PASSTHROUGH_PATH, &error)) << error;
  plugin.Initialise();
  {
    bench::Session session(plugin, bench::FrameSize{64, 36});
    ASSERT_TRUE(session.Live());
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(session.Frame());
    const bench::PerFrame counts = bench::CountFrames(session, 3);
    EXPECT_GT(counts.glCalls, 0.0);
    double draws = 0, programs = 0;
    for (const auto& [name, perFrame] : counts.byEntryPoint) {
      if (name == "glDrawArrays") draws = perFrame;
      if (name == "glUseProgram") programs = perFrame;
    }
    EXPECT_EQ(draws, 1.0);
    EXPECT_GE(programs, 1.0);
    EXPECT_EQ(counts.objectsMade, 0.0);
  }
  plugin.Call(FF_DEINITIALISE, 0u);
}

// The dynamic symbols a library takes from others (nm -D --undefined-only),
// without version suffixes.
std::vector<std::string> Imports(const std::string& library) {
  std::vector<std::string> names;
  FILE* pipe = popen(("nm -D --undefined-only '" + library + "'").c_str(), "r");
  if (!pipe) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    name = name.substr(name.find_last_of(' ') + 1);
    names.push_back(name.substr(0, name.find('@')));
  }
  EXPECT_EQ(pclose(pipe), 0) << "nm failed on " << library;
  return names;
}

bool StartsWithUpper(const std::string& name, const std::string& prefix) {
  return name.size() > prefix.size() && name.rfind(prefix, 0) == 0 &&
         std::isupper(static_cast<unsigned char>(name[prefix.size()]));
}

// Every GL function a plugin imports, as a symbol (glDrawArrays) or as a
// GLEW pointer (__glewUseProgram), is one the counter counts; the symbols
// resolve to this binary's counting definitions, not the driver's.
TEST_F(GLCallCounterTest, EveryGLEntryPointThePluginsImportIsCounted) {
  const std::vector<std::string> counted = bench::CountedEntryPoints();
  const std::set<std::string> known(counted.begin(), counted.end());
  Dl_info self{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&bench::ResetGLCounts), &self), 0);
  for (const char* library : {QIV_PLUGIN_PATH, QIV_PASSTHROUGH_PATH}) {
    SCOPED_TRACE(library);
    int glImports = 0;
    for (const std::string& name : Imports(library)) {
      std::string entryPoint;
      if (StartsWithUpper(name, "gl")) {
        entryPoint = name;
        void* resolved = dlsym(RTLD_DEFAULT, name.c_str());
        Dl_info where{};
        ASSERT_NE(resolved, nullptr) << name;
        ASSERT_NE(dladdr(resolved, &where), 0) << name;
        EXPECT_EQ(where.dli_fbase, self.dli_fbase)
            << name << " resolves to " << where.dli_fname << ", not the counter";
      } else if (StartsWithUpper(name, "__glew")) {
        entryPoint = "gl" + name.substr(6);
      } else {
        continue;
      }
      ++glImports;
      EXPECT_TRUE(known.count(entryPoint)) << entryPoint << " is imported but not counted";
    }
    // A library that draws imports some tens of them.
    EXPECT_GE(glImports, 10);
  }
}

}  // namespace
