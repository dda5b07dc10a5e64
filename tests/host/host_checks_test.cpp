// The host library's own checks: if the state comparison or the error
// collection missed something, every plugin test built on them would pass
// for the wrong reason.
#include <GL/glew.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/host/GLTestSupport.h"
#include "tools/hostlib/GLDebug.h"
#include "tools/hostlib/GLState.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/InputTexture.h"

namespace {

using namespace fxhost;

// Each test starts with error collection running and nothing pending, so an empty list from
// TakeGLErrors() at its end speaks for that test's own calls.
class HostChecksTest : public hosttest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // A fatal assertion in GLTest::SetUp() only returns from that function, so without this check
    // the GL calls below would run after a failed set-up.
    if (HasFatalFailure()) return;
    WatchGLErrors();
    // The result is dropped on purpose: errors left over from set-up must not count against the
    // test.
    TakeGLErrors();
  }
};

// The compile status is not queried, so a shader that fails to compile still comes back as a name;
// the error collection test relies on that. The caller deletes the shader.
GLuint CompileStage(GLenum stage, const char* text) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

GLuint TinyProgram() {
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n");
  const GLuint fs = CompileStage(GL_FRAGMENT_SHADER,
                                 "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // A shader attached to a program is only marked for deletion, so both live until the program
  // goes and the caller has just the program to delete.
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

// Takes one baseline, then for each item makes one change, expects exactly one reported difference
// with that item's name, applies the baseline and expects no difference.
TEST_F(HostChecksTest, StateComparisonNamesEachChangedItemAndApplyUndoesIt) {
  HostFramebuffer framebuffer;
  ASSERT_TRUE(framebuffer.Create(4, 4));
  GLObject vertexArray = GLObject::VertexArray();
  GLObject buffer = GLObject::Buffer();
  const GLuint program = TinyProgram();
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);

  struct Mutation {
    const char* item;
    std::function<void()> change;
  };
  // Each change must move exactly one item away from its baseline value. The blend functions, for
  // example, start at ONE, ZERO, ONE, ZERO, and each of the four entries alters a single argument;
  // altering two would report two items and fail the size check.
  const Mutation mutations[] = {
      {"draw framebuffer", [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer.Name()); }},
      {"read framebuffer", [&] { glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.Name()); }},
      {"viewport", [] { glViewport(1, 2, 3, 4); }},
      {"vertex array", [&] { glBindVertexArray(vertexArray.Get()); }},
      {"array buffer", [&] { glBindBuffer(GL_ARRAY_BUFFER, buffer.Get()); }},
      {"clear colour", [] { glClearColor(0.5f, 0.0f, 0.0f, 1.0f); }},
      {"program", [&] { glUseProgram(program); }},
      {"active texture unit", [] { glActiveTexture(GL_TEXTURE3); }},
      {"2D texture on unit 9",
       [&] {
         // glBindTexture acts on the active unit, so unit 9 is selected first. Going back to unit
         // 0 keeps the active texture unit from showing up as a second difference.
         glActiveTexture(GL_TEXTURE9);
         glBindTexture(GL_TEXTURE_2D, framebuffer.Texture());
         glActiveTexture(GL_TEXTURE0);
       }},
      // Draw buffer 0's: the others are items of their own.
      {"blend", [] { glEnablei(GL_BLEND, 0); }},
      {"depth test", [] { glEnable(GL_DEPTH_TEST); }},
      {"stencil test", [] { glEnable(GL_STENCIL_TEST); }},
      {"scissor test", [] { glEnable(GL_SCISSOR_TEST); }},
      {"cull face", [] { glEnable(GL_CULL_FACE); }},
      {"blend equation rgb", [] { glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_FUNC_ADD); }},
      {"blend equation alpha", [] { glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX); }},
      {"blend src rgb", [] { glBlendFuncSeparate(GL_SRC_ALPHA, GL_ZERO, GL_ONE, GL_ZERO); }},
      {"blend dst rgb", [] { glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO); }},
      {"blend src alpha", [] { glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_ALPHA, GL_ZERO); }},
      {"blend dst alpha", [] { glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ONE); }},
      {"depth mask", [] { glDepthMask(GL_FALSE); }},
      {"depth func", [] { glDepthFunc(GL_LEQUAL); }},
      {"colour mask", [] { glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); }},
      {"polygon mode", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
      {"front face", [] { glFrontFace(GL_CW); }},
      {"rasterizer discard", [] { glEnable(GL_RASTERIZER_DISCARD); }},
      {"logic op", [] { glEnable(GL_COLOR_LOGIC_OP); }},
      {"sampler on unit 3", [&] { glBindSampler(3, sampler); }},
      {"blend on draw buffer 1", [] { glEnablei(GL_BLEND, 1); }},
      {"colour mask of draw buffer 7", [] { glColorMaski(7, GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); }},
  };

  // Taken after the objects above exist, so whatever their creation left bound belongs to the
  // baseline and is not reported as a change.
  const GLStateSnapshot before = CaptureGLState();
  // The changes assume default state: one that set a value already in place would report nothing.
  ASSERT_EQ(ResetItemsOffDefault(before), std::vector<std::string>{});
  for (const Mutation& m : mutations) {
    SCOPED_TRACE(m.item);
    m.change();
    const std::vector<std::string> changes = CompareGLState(before, CaptureGLState());
    // Fatal, because the next check reads changes[0].
    ASSERT_EQ(changes.size(), 1u) << (changes.empty() ? "nothing" : changes[0]);
    // rfind(..., 0) == 0 tests for a prefix. The ": " matters: without it "blend" would also
    // accept a line that starts with "blend equation rgb".
    EXPECT_EQ(changes[0].rfind(std::string(m.item) + ": ", 0), 0u) << changes[0];
    // Undone before the next change, or the differences would add up and the second round would
    // already report two.
    ApplyGLState(before);
    EXPECT_EQ(CompareGLState(before, CaptureGLState()), std::vector<std::string>{});
    EXPECT_EQ(TakeGLErrors(), std::vector<std::string>{});
  }
  // A running query cannot be set back, only ended.
  GLuint query = 0;
  glGenQueries(1, &query);
  glBeginQuery(GL_ANY_SAMPLES_PASSED, query);
  // The expected text stops after "0 -> " because the query's name is picked by the driver.
  const std::vector<std::string> changes = CompareGLState(before, CaptureGLState());
  ASSERT_EQ(changes.size(), 1u) << (changes.empty() ? "nothing" : changes[0]);
  EXPECT_EQ(changes[0].rfind("running any samples passed query: 0 -> ", 0), 0u) << changes[0];
  glEndQuery(GL_ANY_SAMPLES_PASSED);
  // Ending the query is enough to match the baseline again; nothing is applied here.
  EXPECT_EQ(CompareGLState(before, CaptureGLState()), std::vector<std::string>{});
  glDeleteQueries(1, &query);
  glDeleteSamplers(1, &sampler);
  glDeleteProgram(program);
}

// Taking the errors also empties the collection: the first call returns the one error, the second
// must return none.
TEST_F(HostChecksTest, ErrorsAreCollectedOnceWithTheDriversMessage) {
  glEnable(0x1234);  // not a capability
  const std::vector<std::string> errors = TakeGLErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("GL_INVALID_ENUM", 0), 0u) << errors[0];
  // GLEW leaves this function pointer null where the context has no debug output; then the bare
  // error name is all that can be expected.
  if (glDebugMessageCallback) {
    EXPECT_GT(errors[0].size(), std::string("GL_INVALID_ENUM").size()) << "no driver message";
  }
  EXPECT_EQ(TakeGLErrors(), std::vector<std::string>{});

  // A shader that does not compile is the plugin's to report, not a GL error.
  const GLuint broken = CompileStage(GL_FRAGMENT_SHADER, "#version 410 core\nvoid main() { x; }\n");
  glDeleteShader(broken);
  EXPECT_EQ(TakeGLErrors(), std::vector<std::string>{});
}

TEST_F(HostChecksTest, InputTextureHoldsTheVisibleImageInTheLowerLeftCorner) {
  // 3 x 2 visible pixels in a 4 x 4 texture, rows bottom-up.
  const std::vector<uint8_t> pixels = {
      10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255,  // bottom row
      40, 0, 0, 128, 50, 0, 0, 128, 60, 0, 0, 128,  // top row
  };
  // A non-zero texture is bound beforehand so that an upload which merely reset the binding to 0
  // would be noticed.
  GLObject callerTexture = GLObject::Texture();
  glBindTexture(GL_TEXTURE_2D, callerTexture.Get());
  InputTexture input;
  std::string error;
  ASSERT_TRUE(input.Upload(pixels.data(), 3, 2, 4, 4, &error)) << error;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), callerTexture.Get()) << "upload changed the binding";
  glBindTexture(GL_TEXTURE_2D, 0);

  const FFGLTextureStruct d = input.Description();
  EXPECT_EQ(d.Width, 3u);
  EXPECT_EQ(d.Height, 2u);
  EXPECT_EQ(d.HardwareWidth, 4u);
  EXPECT_EQ(d.HardwareHeight, 4u);
  EXPECT_EQ(d.Handle, input.Name());

  // Reading through a framebuffer reaches all 4 x 4 texels, including those outside the visible 3
  // x 2.
  GLObject readBack = GLObject::Framebuffer();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readBack.Get());
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input.Name(), 0);
  // Filled with 99 so that a read that wrote nothing cannot pass for the zeros expected around the
  // image.
  std::vector<uint8_t> texels(4 * 4 * 4, 99);
  glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c) {
        const uint8_t got = texels[(y * 4 + x) * 4 + c];
        // The two strides differ: texel (1,1) is byte (1*4+1)*4 = 20 of the texture but byte
        // (1*3+1)*4 = 16 of the source, which is 50. Texel (3,0) lies outside the image and must
        // be 0.
        const uint8_t want = (x < 3 && y < 2) ? pixels[(y * 3 + x) * 4 + c] : 0;
        EXPECT_EQ(got, want) << "texel " << x << "," << y << " channel " << c;
      }

  glBindTexture(GL_TEXTURE_2D, input.Name());
  GLint minFilter = 0, magFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(minFilter, GL_LINEAR);
  EXPECT_EQ(magFilter, GL_LINEAR);
  EXPECT_EQ(TakeGLErrors(), std::vector<std::string>{});
}

TEST_F(HostChecksTest, FramebufferReadsBackARectangleBottomUp) {
  HostFramebuffer framebuffer;
  ASSERT_TRUE(framebuffer.Create(5, 4));
  // A new framebuffer must read as zeros before anything is drawn: 5 * 4 pixels of 4 bytes, 80 in
  // all.
  EXPECT_EQ(framebuffer.ReadPixels(), std::vector<uint8_t>(5 * 4 * 4, 0));
  framebuffer.Clear(1.0f, 0.0f, 0.0f, 1.0f);
  // Arguments are x, y, width, height: columns 1 to 2 and rows 1 to 3, which just fits the height
  // of 4 and gives 24 bytes.
  const std::vector<uint8_t> rect = framebuffer.ReadPixels(1, 1, 2, 3);
  ASSERT_EQ(rect.size(), 2u * 3u * 4u);
  for (size_t i = 0; i < rect.size(); i += 4)
    EXPECT_EQ(std::vector<uint8_t>(rect.begin() + i, rect.begin() + i + 4),
              (std::vector<uint8_t>{255, 0, 0, 255}));
  // Column 4 plus a width of 2 ends at 6, beyond the width of 5: the result is empty, not clipped,
  // and no GL error is raised.
  EXPECT_TRUE(framebuffer.ReadPixels(4, 0, 2, 1).empty()) << "rectangle past the edge";
  EXPECT_EQ(TakeGLErrors(), std::vector<std::string>{});
}

}  // namespace
