/*
 * Compiles shader texts into programs, draws a screen quad with them into float render targets,
 * and returns the texels as plain vectors. Everything runs on one process-wide context, which
 * EnsureSharedContext must have made current first; GlTest does so in SetUp. Fragment texts pass
 * through the kit's own builder, Program::Build links them, and DrawTargets does the drawing and
 * read-back for Draw and DrawGrid. SavedState objects bracket texture uploads and draws, so that
 * the caller's bindings survive them.
 */
#include "tests/gl/GlslHarness.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "ffgl/FFGLLoader.h"
#include "ffgl/FFGLParams.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/ffglqsPlugin.h"
#include "fxshaders.h"
#include "tools/hostlib/HeadlessGL.h"

namespace glsltest {

namespace {

struct SharedContext {
  fxhost::HeadlessGL gl;
  bool ok = false;
  std::string error;
  int generation = 0;  // counts (re)creations; GL objects of older ones are gone
};

// Destroys before creating, so the same object can be remade in place. The generation goes up even
// when creation fails, so it is at least 1 once Shared() has returned.
bool CreateContext(SharedContext& c) {
  c.gl.Destroy();
  c.ok = c.gl.Create(&c.error);
  // The kit's own loader guard, so that kit code in the same process (the
  // shader cache, the screen quad) sees an initialised loader.
  if (c.ok && !ffgl::EnsureGLLoader()) {
    // A context whose loader failed is reported like one that was never made, so callers have a
    // single flag to test.
    c.ok = false;
    c.error = "ffgl::EnsureGLLoader failed";
  }
  ++c.generation;
  return c.ok;
}

SharedContext& Shared() {
  // Made once per process and shared by the tests of one binary.
  static SharedContext* context = [] {
    // Left allocated on purpose of lifetime: no destructor runs at process exit, when the display
    // may already be gone.
    auto* c = new SharedContext;
    CreateContext(*c);
    return c;
  }();
  return *context;
}

// Saves and restores the GL state the harness touches (see the header).
class SavedState {
 public:
  // Reads the state at construction, so an object must be declared before the first GL change it
  // is to undo. Texture bindings are not read here, because which units will be touched is not yet
  // known; SaveUnit adds those.
  SavedState() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  }
  // Remembers the 2D texture bound on `unit` before the harness binds one.
  void SaveUnit(int unit) {
    // Only the first save of a unit counts. A second one would record the harness's own texture
    // and put that back instead of the caller's.
    for (const auto& u : units)
      if (u.first == unit) return;
    GLint previousUnit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    // The binding query answers for the active unit only, hence the switch to `unit` and back.
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(static_cast<GLenum>(previousUnit));
    units.emplace_back(unit, bound);
  }
  ~SavedState() {
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
      glActiveTexture(GL_TEXTURE0 + it->first);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(it->second));
    }
    // Has to follow the loop above, which leaves another unit active.
    glActiveTexture(static_cast<GLenum>(activeUnit));
    glUseProgram(static_cast<GLuint>(program));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Draw and read bindings are put back separately, since the caller may have had two different
    // framebuffers there while binding GL_FRAMEBUFFER sets both.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

 private:
  GLint drawFbo = 0, readFbo = 0, viewport[4] = {0, 0, 0, 0}, program = 0, activeUnit = 0;
  GLint packAlignment = 4, unpackAlignment = 4, packBuffer = 0, unpackBuffer = 0;
  std::vector<std::pair<int, GLint>> units;
};

std::string CompileLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length counts the terminating null and is 0 when there is no log; one character
  // is allocated even then.
  std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  return log;
}

// Returns 0 on failure, with the shader already deleted. The message is appended to `log`, which
// may be null.
GLuint CompileStage(GLenum stage, const std::string& text, std::string* log) {
  GLuint shader = glCreateShader(stage);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    if (log)
      *log += (stage == GL_VERTEX_SHADER ? "Vertex Shader error: " : "Fragment Shader error: ") +
              CompileLog(shader);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The kit's fragment header and parameter lines, taken from the kit itself.
std::string KitFragmentText(const std::string& body, const std::vector<std::string>& params) {
  // The effect object lives only for this call. Parameters have to be added before the text is
  // built for their uniform lines to be in it.
  ffglqs::Effect kit;
  for (const auto& name : params) kit.AddParam(ffglqs::ParamRange::Create(name, 0.0f, {0.0f, 1.0f}));
  return kit.BuildFragmentText(body);
}

const ffglex::FFGLScreenQuad& Quad() {
  // Vertex arrays are not shared between contexts: remade with the context.
  static ffglex::FFGLScreenQuad* quad = new ffglex::FFGLScreenQuad;
  // -1 matches no generation, so the first call always initialises. If the context is remade and
  // the generation goes from 1 to 2, the next call initialises again.
  static int madeIn = -1;
  if (madeIn != Shared().generation) {
    quad->Initialise();
    madeIn = Shared().generation;
  }
  return *quad;
}

}  // namespace

// A failed creation is final: with `ok` false no retry is made, and later calls return the stored
// error. When a lost context is remade, Texture and Program objects from before hold names that
// mean nothing in the new one.
bool EnsureSharedContext(std::string* error) {
  SharedContext& c = Shared();
  // Another test of the binary may have made its own context current, or
  // terminated the display with it; take ours back or make a new one.
  if (c.ok && !c.gl.MakeCurrent()) CreateContext(c);
  if (!c.ok && error) *error = c.error;
  return c.ok;
}

void GlTest::SetUp() {
  std::string error;
  ASSERT_TRUE(EnsureSharedContext(&error)) << "no headless GL context: " << error;
  // Each call clears one recorded error, so the loop drains what came before and TearDown reports
  // only this test's errors.
  while (glGetError() != GL_NO_ERROR) {
  }
}

void GlTest::TearDown() {
  // GoogleTest runs TearDown even after a fatal failure in SetUp, and glGetError needs a current
  // context.
  if (!Shared().ok) return;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the test left a GL error behind";
}

// ---- Texture

Texture::Texture(int w, int h, const std::vector<Texel>& texels, GLenum filter)
    : width(w), height(h) {
  SavedState saved;
  saved.SaveUnit(0);
  glActiveTexture(GL_TEXTURE0);
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // With an unpack buffer bound, GL would read the data pointer as an offset into that buffer.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // No texels means storage with undefined contents. A wrong count, say 6 texels for 4x2, fails
  // the test and uploads nothing, which avoids reading past the vector's end.
  const void* data = texels.empty() ? nullptr : texels.data();
  if (!texels.empty() && texels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) {
    ADD_FAILURE() << "texture data has " << texels.size() << " texels for " << w << "x" << h;
    data = nullptr;
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, data);
}

Texture Texture::Constant(int w, int h, const Texel& value) {
  return Texture(w, h, std::vector<Texel>(static_cast<size_t>(w) * static_cast<size_t>(h), value));
}

Texture::~Texture() {
  if (id) glDeleteTextures(1, &id);
}

// The source keeps its size but gives up its id, so its destructor deletes nothing.
Texture::Texture(Texture&& other) noexcept
    : id(std::exchange(other.id, 0)), width(other.width), height(other.height) {}

Texture& Texture::operator=(Texture&& other) noexcept {
  if (this != &other) {
    if (id) glDeleteTextures(1, &id);
    id = std::exchange(other.id, 0);
    width = other.width;
    height = other.height;
  }
  return *this;
}

// ---- Program

Program::~Program() {
  if (id) glDeleteProgram(id);
}

Program::Program(Program&& other) noexcept : id(std::exchange(other.id, 0)) {}

Program& Program::operator=(Program&& other) noexcept {
  if (this != &other) {
    if (id) glDeleteProgram(id);
    id = std::exchange(other.id, 0);
  }
  return *this;
}

bool Program::Build(const std::string& vertexText, const std::string& fragmentText,
                    std::string* log) {
  // The old program goes first, so after a failed Build the id is 0 and Location returns -1 for
  // every name.
  if (id) glDeleteProgram(id);
  id = 0;
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexText, log);
  const GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, fragmentText, log) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  // Attribute locations take effect only at the next link, so they must be set before it.
  glBindAttribLocation(p, 0, "vPosition");
  glBindAttribLocation(p, 1, "vUV");
  glLinkProgram(p);
  // The linked program keeps its own code; once detached, the shaders are freed by the deletes
  // below.
  glDetachShader(p, vs);
  glDetachShader(p, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &length);
    std::string message(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(p, length, nullptr, message.data());
    if (log) *log += "Link error: " + message;
    glDeleteProgram(p);
    return false;
  }
  id = p;
  return true;
}

// ---- Texts

std::vector<std::string> LibraryParams() { return {"Scope", "Mask_Source", "Luma_Key", "Inertia"}; }

std::string LibraryFragmentText(const std::string& body, const std::vector<std::string>& params,
                                const fx::ShaderSwitches& switches) {
  const fx::LibraryPieces pieces = fx::EmbeddedLibrary();
  const std::string text = fx::MainPreamble(switches) + "\n" + std::string(pieces.safeMath) +
                           "\n" + fx::RewriteSafeMath(std::string(pieces.common) + "\n" + body);
  return KitFragmentText(text, params);
}

std::string MainProgramText(const std::string& effectSource, const std::vector<std::string>& params,
                            const fx::ShaderSwitches& switches) {
  return KitFragmentText(fx::AssembleMainText(effectSource, switches), params);
}

const char* GridInputDecl() {
  // gl_FragCoord lies at pixel centres: output texel (3, 2) sees (3.5, 2.5), which truncates to
  // (3, 2). Each fragment thus fetches its own input unfiltered, provided the grid has the
  // target's size, as in DrawGrid.
  return "uniform sampler2D gridIn;\n"
         "vec4 gridInput() { return texelFetch(gridIn, ivec2(gl_FragCoord.xy), 0); }\n";
}

bool BuildLibraryProgram(Program& program, const std::string& body, std::string* log,
                         const std::vector<std::string>& params) {
  return program.Build(ffglqs::Plugin::VertexText(),
                       LibraryFragmentText(std::string(GridInputDecl()) + body, params), log);
}

std::string PassVertexText() { return std::string(fxglsl::pass_vertex); }

// ---- Drawing

std::vector<std::vector<Texel>> DrawTargets(const Program& program, int width, int height,
                                            int count, const std::vector<Binding>& textures,
                                            const std::function<void(const Program&)>& uniforms,
                                            int instances) {
  const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Keeps `count` within the fixed arrays below; asking for 6 targets returns 4 vectors, asking
  // for 0 returns one.
  count = std::max(1, std::min(count, kMaxTargets));
  // Filled with -1 so that an incomplete framebuffer still returns vectors of the expected size,
  // looking like unwritten texels.
  std::vector<std::vector<Texel>> out(static_cast<size_t>(count),
                                      std::vector<Texel>(texels, Texel{-1.0f, -1.0f, -1.0f, -1.0f}));
  SavedState saved;

  GLuint targets[kMaxTargets] = {};
  GLenum buffers[kMaxTargets] = {};
  GLuint fbo = 0;
  glActiveTexture(GL_TEXTURE0);
  saved.SaveUnit(0);
  glGenTextures(count, targets);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  for (int i = 0; i < count; ++i) {
    glBindTexture(GL_TEXTURE_2D, targets[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    buffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D, targets[i], 0);
  }
  // Takes the last target off unit 0; sampling a texture while drawing into it is undefined.
  glBindTexture(GL_TEXTURE_2D, 0);
  // Draw and read buffers belong to the framebuffer, which goes at the end.
  glDrawBuffers(count, buffers);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    ADD_FAILURE() << "RGBA32F framebuffer incomplete: 0x" << std::hex << status;
  } else {
    glViewport(0, 0, width, height);
    const GLfloat clear[4] = {-1.0f, -1.0f, -1.0f, -1.0f};  // unwritten texels stand out
    for (int i = 0; i < count; ++i) glClearBufferfv(GL_COLOR, i, clear);

    // Must precede the sampler and callback uniforms, because glUniform calls write to the current
    // program.
    glUseProgram(program.Id());
    for (const Binding& b : textures) {
      saved.SaveUnit(b.unit);
      glActiveTexture(GL_TEXTURE0 + b.unit);
      glBindTexture(GL_TEXTURE_2D, b.texture);
      if (b.sampler) {
        const GLint at = program.Location(b.sampler);
        // A sampler that is not active is skipped quietly, unlike the named setters below, which
        // fail the test.
        if (at >= 0) glUniform1i(at, b.unit);
      }
    }
    glActiveTexture(GL_TEXTURE0);
    if (uniforms) uniforms(program);
    if (instances > 1)
      Quad().DrawInstanced(instances);
    else
      Quad().Draw();

    // As with uploads, a bound pack buffer would turn the destination pointer into an offset.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int i = 0; i < count; ++i) {
      // glReadPixels reads one colour attachment at a time, so each is selected in turn.
      glReadBuffer(buffers[i]);
      glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, out[static_cast<size_t>(i)].data());
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(count, targets);
  return out;  // `saved` restores the rest
}

std::vector<Texel> Draw(const Program& program, int width, int height,
                        const std::vector<Binding>& textures,
                        const std::function<void(const Program&)>& uniforms, int instances) {
  return DrawTargets(program, width, height, 1, textures, uniforms, instances).front();
}

std::vector<Texel> DrawGrid(const Program& program, int width, int height,
                            const std::vector<Texel>& inputs, std::vector<Binding> textures,
                            const std::function<void(const Program&)>& uniforms) {
  Texture grid(width, height, inputs, GL_NEAREST);
  // Added last, so the grid replaces any texture the caller bound to the same unit. `textures` is
  // a copy, and the caller's list stays as it was.
  textures.push_back({kGridUnit, grid.Id(), "gridIn"});
  return Draw(program, width, height, textures, uniforms);
}

// ---- Uniforms

namespace {
// Also fails for a uniform that is declared but unused, since the linker may drop it. GL ignores
// location -1 without an error, so this check is what makes the mistake visible.
GLint Require(const Program& program, const char* name) {
  const GLint at = program.Location(name);
  EXPECT_GE(at, 0) << "uniform " << name << " is not active in the program";
  return at;
}
}  // namespace

// Like the other setters, writes to the current program, so call it from a draw's `uniforms`
// callback, where `program` is bound.
void SetFloat(const Program& program, const char* name, float v) {
  const GLint at = Require(program, name);
  if (at >= 0) glUniform1f(at, v);
}

void SetVec2(const Program& program, const char* name, float x, float y) {
  const GLint at = Require(program, name);
  if (at >= 0) glUniform2f(at, x, y);
}

void SetInt(const Program& program, const char* name, int v) {
  const GLint at = Require(program, name);
  if (at >= 0) glUniform1i(at, v);
}

std::string ToString(const Texel& t) {
  char buffer[128];
  // Nine significant digits tell any two different floats apart. The longest value takes 15
  // characters, as in -1.17549435e-38, so four with punctuation need 68 and fit the buffer.
  std::snprintf(buffer, sizeof buffer, "(%.9g, %.9g, %.9g, %.9g)", t[0], t[1], t[2], t[3]);
  return buffer;
}

}  // namespace glsltest
