// A small harness for running GLSL on Mesa's llvmpipe through a headless EGL
// context: one context per test binary, programs built from the real shader
// assembly pieces, hand-made float textures, and a draw of a grid of texels
// into an RGBA32F framebuffer that is read back.
//
// GL state the harness touches, and restores to what it found:
//   draw and read framebuffer bindings, viewport, current program,
//   active texture unit and the 2D texture binding of every unit it binds,
//   vertex array binding (through the screen quad),
//   pixel pack and unpack alignment and buffer bindings.
#pragma once
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/ShaderAssembly.h"

namespace glsltest {

// The binary's one headless GL 4.1 core context, made on first use and kept
// current until the process ends. Returns false (with the reason) when no
// context can be made.
bool EnsureSharedContext(std::string* error = nullptr);

// Fixture for tests that need GL: fails the test when there is no context,
// and checks that the test left no GL error behind.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

using Texel = std::array<float, 4>;

// An RGBA32F texture, owned; linear filtering and clamp to edge unless told
// otherwise (the framework's render-target sampling).
class Texture {
 public:
  Texture() = default;
  Texture(int width, int height, const std::vector<Texel>& texels, GLenum filter = GL_LINEAR);
  ~Texture();
  Texture(Texture&& other) noexcept;
  Texture& operator=(Texture&& other) noexcept;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  static Texture Constant(int width, int height, const Texel& value);

  GLuint Id() const { return id; }
  int Width() const { return width; }
  int Height() const { return height; }

 private:
  GLuint id = 0;
  int width = 0;
  int height = 0;
};

// A linked program, owned.
class Program {
 public:
  Program() = default;
  ~Program();
  Program(Program&& other) noexcept;
  Program& operator=(Program&& other) noexcept;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Compiles and links; on failure `log` holds the stage and driver message.
  bool Build(const std::string& vertexText, const std::string& fragmentText, std::string* log);
  GLuint Id() const { return id; }
  // -1 when the program has no such active uniform.
  GLint Location(const char* name) const { return id ? glGetUniformLocation(id, name) : -1; }

 private:
  GLuint id = 0;
};

// The parameter uniforms the library and the wrapper read; the kit declares
// one "uniform float" per parameter.
std::vector<std::string> LibraryParams();

// The fragment text of a library test program, assembled the way the kit and
// the framework assemble a main program: the kit's fragment header, one
// "uniform float <name>;" per parameter, the main preamble, the safe-math
// block, then RewriteSafeMath(common library + body). `body` brings its own
// "void main()".
std::string LibraryFragmentText(const std::string& body,
                                const std::vector<std::string>& params = LibraryParams(),
                                const fx::ShaderSwitches& switches = {});

// A complete main program text for an effect source, as the kit compiles it:
// kit header + parameter uniforms + AssembleMainText(source, switches).
std::string MainProgramText(const std::string& effectSource,
                            const std::vector<std::string>& params,
                            const fx::ShaderSwitches& switches);

// Builds a program for `body` with the kit's vertex text. The body may call
// gridInput() for the RGBA32F value of its own texel in the grid input.
bool BuildLibraryProgram(Program& program, const std::string& body, std::string* log,
                         const std::vector<std::string>& params = LibraryParams());

// The pass vertex text of the fixed programs.
std::string PassVertexText();

// Declaration and accessor the grid body uses: texture unit kGridUnit holds
// the inputs, one texel per output texel.
constexpr int kGridUnit = 7;
const char* GridInputDecl();

struct Binding {
  int unit;
  GLuint texture;
  const char* sampler;  // set to `unit` when non-null and active in the program
};

// Draws the screen quad with `program` into a fresh width x height RGBA32F
// target and returns its texels, row by row from the bottom. `textures` are
// bound to their units and their samplers set; `uniforms` runs with the
// program bound, before the draw. All touched state is restored afterwards.
std::vector<Texel> Draw(const Program& program, int width, int height,
                        const std::vector<Binding>& textures,
                        const std::function<void(const Program&)>& uniforms = {},
                        int instances = 1);

// The same for a program with `count` (1 .. kMaxTargets) outputs: the
// framebuffer has that many RGBA32F colour attachments, output location i
// drawing into attachment i; returns the texels of each, in location order.
constexpr int kMaxTargets = 4;
// `instances` > 1 draws the quad that many times, gl_InstanceID 0 upwards.
std::vector<std::vector<Texel>> DrawTargets(const Program& program, int width, int height,
                                            int count, const std::vector<Binding>& textures,
                                            const std::function<void(const Program&)>& uniforms = {},
                                            int instances = 1);

// Draws a library program over a grid: `inputs` (width x height texels) go
// to unit kGridUnit as gridInput().
std::vector<Texel> DrawGrid(const Program& program, int width, int height,
                            const std::vector<Texel>& inputs,
                            std::vector<Binding> textures = {},
                            const std::function<void(const Program&)>& uniforms = {});

// Uniform setters by name; they fail the test when the uniform is missing so
// that a misspelt name never passes silently.
void SetFloat(const Program& program, const char* name, float v);
void SetVec2(const Program& program, const char* name, float x, float y);
void SetInt(const Program& program, const char* name, int v);

// Compact printing for failure messages.
std::string ToString(const Texel& t);

}  // namespace glsltest
