/*
 * Turns each draw and clear that the observer hook reports into a record, by reading GL's own
 * state back around the call. Programs come first: ShaderSource and AttachShader keep the shader
 * texts as they are given to GL, so that a draw can later find them by its program's name.
 * BeforeDraw then zeroes the loop counters and opens a query, and AfterDraw closes it and fills
 * the record in steps that build on each other. A non-zero query name is the switch for recording;
 * texts are collected without it. Take and TakeClears hand the finished records over.
 */
#include "bench/DrawRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bench {

namespace {

// Scalars, samplers and any type not listed count as one component. The largest answer is 16,
// which is what the value arrays in ReadUniforms hold.
int Components(GLenum type) {
  switch (type) {
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: return 2;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: return 3;
    case GL_FLOAT_VEC4: case GL_INT_VEC4: case GL_BOOL_VEC4: case GL_FLOAT_MAT2: return 4;
    case GL_FLOAT_MAT3: return 9;
    case GL_FLOAT_MAT4: return 16;
    default: return 1;
  }
}

// Picks the getter in ReadUniforms: bools, ints and samplers all go through the integer one.
bool IsFloat(GLenum type) {
  switch (type) {
    case GL_FLOAT: case GL_FLOAT_VEC2: case GL_FLOAT_VEC3: case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2: case GL_FLOAT_MAT3: case GL_FLOAT_MAT4: return true;
    default: return false;
  }
}

void ReadUniforms(GLuint program, DrawRecord& r) {
  GLint active = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
  for (GLint i = 0; i < active; ++i) {
    char name[256];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    // At most 255 characters and a terminator are written; length leaves the terminator out.
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    UniformValue u;
    u.name.assign(name, static_cast<size_t>(length));
    // GL reports an array as "name[0]", while the record keeps the bare name.
    if (const size_t bracket = u.name.find('['); bracket != std::string::npos)
      u.name.resize(bracket);
    u.type = type;
    u.arraySize = size;
    const int n = Components(type);
    for (GLint e = 0; e < size; ++e) {
      // Each array element has its own location: a size of 3 asks for "w[0]", "w[1]" and "w[2]", a
      // size of 1 for plain "w".
      const std::string element = size > 1 ? u.name + "[" + std::to_string(e) + "]" : u.name;
      const GLint location = glGetUniformLocation(program, element.c_str());
      if (IsFloat(type)) {
        GLfloat v[16] = {};
        // A uniform without a location, such as a member of a uniform block, keeps its zeros, so
        // values still holds arraySize x components entries.
        if (location >= 0) glGetUniformfv(program, location, v);
        for (int c = 0; c < n; ++c) u.values.push_back(v[c]);
      } else {
        GLint v[16] = {};
        if (location >= 0) glGetUniformiv(program, location, v);
        for (int c = 0; c < n; ++c) u.values.push_back(v[c]);
      }
    }
    r.uniforms.push_back(std::move(u));
  }
}

// Needs r.uniforms filled, since a sampler's value is what tells which texture unit it reads.
void ReadTextures(DrawRecord& r) {
  GLint previous = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &previous);
  for (const UniformValue& u : r.uniforms) {
    if (u.type != GL_SAMPLER_2D || u.values.empty()) continue;
    // The value is a unit index: 3 selects GL_TEXTURE3. For a sampler array only the first element
    // is looked at.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u.values[0]));
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    // Units with nothing bound are left out, so textures can be shorter than the list of samplers.
    if (texture == 0) continue;
    SampledTexture t;
    t.sampler = u.name;
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    t.internalFormat = static_cast<GLenum>(format);
    r.textures.push_back(t);
  }
  // The program being recorded goes on after this draw and expects the unit it left active.
  glActiveTexture(static_cast<GLenum>(previous));
}

// The colour attachment's format from its channel sizes and type.
GLenum TargetFormat() {
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  // The default framebuffer has no GL_COLOR_ATTACHMENT0 to ask about, so its format is taken to be
  // RGBA8.
  if (framebuffer == 0) return GL_RGBA8;
  auto attachment = [](GLenum what) {
    GLint v = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, what, &v);
    return v;
  };
  const int red = attachment(GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
  const int green = attachment(GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
  const int blue = attachment(GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
  const int alpha = attachment(GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
  const bool isFloat = attachment(GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) == GL_FLOAT;
  // The count picks the column in the tables below: red and green of 16 bits with no blue or alpha
  // give 2, which ends at GL_RG16 or GL_RG16F.
  const int channels = 1 + (green > 0) + (blue > 0) + (alpha > 0);
  if (!isFloat) {
    const GLenum u8[] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
    const GLenum u16[] = {GL_R16, GL_RG16, GL_RGB16, GL_RGBA16};
    return (red > 8 ? u16 : u8)[channels - 1];
  }
  const GLenum f16[] = {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F};
  const GLenum f32[] = {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F};
  return (red > 16 ? f32 : f16)[channels - 1];
}

// Null also for a uniform without values, so a caller may read values[0] of any result.
const UniformValue* Uniform(const DrawRecord& r, const char* name) {
  for (const UniformValue& u : r.uniforms)
    if (u.name == name && !u.values.empty()) return &u;
  return nullptr;
}

// Pixel centres x + 0.5 in [lo, hi): the first and one past the last.
std::pair<int, int> Centres(double lo, double hi) {
  // A centre exactly on an edge belongs to the range that starts there: lo = 10.5 gives 10 as the
  // first pixel, and hi = 10.5 gives 10 as one past the last. Neighbouring tiles therefore never
  // count a pixel twice.
  return {static_cast<int>(std::ceil(lo - 0.5)), static_cast<int>(std::ceil(hi - 0.5))};
}

// 2x2 quads a rectangle of pixels [x0, x1) x [y0, y1) touches.
uint64_t Quads(int x0, int x1, int y0, int y1) {
  // Must come before span, which would give 1 for the empty range [0, 0).
  if (x1 <= x0 || y1 <= y0) return 0;
  // Pixels 3, 4 and 5, the range [3, 6), lie in quads 1 and 2: 5 / 2 - 3 / 2 + 1 = 2.
  const auto span = [](int a, int b) { return static_cast<uint64_t>((b - 1) / 2 - a / 2 + 1); };
  return span(x0, x1) * span(y0, y1);
}

// Fragments of a tiled draw of the framework's vertex stage: the tiles of
// fxTiles whose flag in channel fxTileChannel is set (mode 1) or clear
// (mode 2), each tile fxTileUV of the viewport (the last column and row to
// fxTileEnd when that is above 0). False: not such a draw.
bool TiledFragments(const DrawRecord& r, const DrawCall& call, uint64_t* fragments) {
  const UniformValue* mode = Uniform(r, "fxTileMode");
  const UniformValue* tiles = Uniform(r, "fxTiles");
  const UniformValue* channel = Uniform(r, "fxTileChannel");
  const UniformValue* tileUV = Uniform(r, "fxTileUV");
  const UniformValue* end = Uniform(r, "fxTileEnd");
  // fxTileEnd is not asked for here because a draw without it is still a tiled one.
  if (!mode || !tiles || !channel || !tileUV || tileUV->values.size() < 2) return false;
  if (mode->values[0] == 0) return false;
  GLint previous = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &previous);
  // The map is read through whichever unit its sampler names, so that unit has to be active for
  // the queries that follow.
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(tiles->values[0]));
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  std::vector<float> texels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  // GL converts to four floats a texel whatever the map's own format, which matches the size of
  // texels.
  if (!texels.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glActiveTexture(static_cast<GLenum>(previous));
  // Without a texture the width is 0, and the loop below divides by it.
  if (w <= 0) return false;
  const bool wantSet = mode->values[0] == 1;
  const int c = std::clamp(static_cast<int>(channel->values[0]), 0, 3);
  uint64_t quads = 0;
  // Instances number the tiles row by row: on a map 4 wide, instance 7 is tile (3, 1). Those past
  // the last row are not counted.
  for (int i = 0; i < call.instances; ++i) {
    const int tx = i % w, ty = i / w;
    if (ty >= h) break;
    const bool set = texels[(static_cast<size_t>(ty) * static_cast<size_t>(w) + static_cast<size_t>(tx)) * 4 +
                            static_cast<size_t>(c)] > 0.5f;
    if (set != wantSet) continue;
    const double su = tileUV->values[0] * r.targetWidth, sv = tileUV->values[1] * r.targetHeight;
    // With fxTileEnd the last column and row end there.
    double hx = (tx + 1) * su, hy = (ty + 1) * sv;
    if (end && end->values.size() >= 2 && end->values[0] > 0) {
      if (tx == w - 1) hx = end->values[0] * r.targetWidth;
      if (ty == h - 1) hy = end->values[1] * r.targetHeight;
    }
    // A tile may reach past the viewport: with tiles 16 pixels high on 1080 lines, row 67 runs
    // from 1072 to 1088 and is cut at 1080.
    auto [x0, x1] =
        Centres(std::min<double>(tx * su, r.targetWidth), std::min<double>(hx, r.targetWidth));
    auto [y0, y1] =
        Centres(std::min<double>(ty * sv, r.targetHeight), std::min<double>(hy, r.targetHeight));
    // Summed tile by tile because a quad that straddles two tiles is shaded once for each.
    quads += Quads(x0, x1, y0, y1);
  }
  *fragments = quads * 4;
  return true;
}

// The colour attachment's size (the viewport's for the default framebuffer).
void AttachmentSize(int* width, int* height) {
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  GLint type = GL_NONE, name = 0;
  if (framebuffer != 0) {
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  }
  // glClear ignores the viewport, so a texture is asked for its own level 0 size, by name and
  // without binding it. A renderbuffer takes the viewport's size below, like the default
  // framebuffer.
  if (type == GL_TEXTURE && name != 0) {
    glGetTextureLevelParameteriv(static_cast<GLuint>(name), 0, GL_TEXTURE_WIDTH, width);
    glGetTextureLevelParameteriv(static_cast<GLuint>(name), 0, GL_TEXTURE_HEIGHT, height);
    return;
  }
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  *width = viewport[2];
  *height = viewport[3];
}

}  // namespace

// From here on shader texts are collected, while draws are passed over until Start makes the
// query.
void DrawRecorder::Install() { ObserveDraws(this); }

bool DrawRecorder::Start() {
  // Without the extension the query counts samples that pass the depth and stencil tests.
  // BeforeDraw and AfterDraw both choose the query target by this flag, so it must not change
  // between them.
  invocations = glewIsSupported("GL_ARB_pipeline_statistics_query");
  glGenQueries(1, &query);
  records.clear();
  clears.clear();
  ObserveDraws(this);
  return query != 0;
}

void DrawRecorder::Stop() {
  // A query of 0 ends the recording, but the observer stays installed and keeps seeing the texts
  // of new programs. Records not yet taken remain.
  if (query) glDeleteQueries(1, &query);
  query = 0;
}

// Keeps the shader's own text and returns the one with loop counters, or null when there is
// nothing to replace.
const std::string* DrawRecorder::ShaderSource(unsigned shader, int count,
                                              const char* const* strings, const int* lengths) {
  std::string text;
  // As glShaderSource has it, a null lengths array or a negative length means the string ends at
  // its terminator.
  for (int i = 0; i < count; ++i)
    text += lengths && lengths[i] >= 0 ? std::string(strings[i], static_cast<size_t>(lengths[i]))
                                       : std::string(strings[i]);
  // Stored before the loops are instrumented, so records show the text as it was given and
  // FindLoops works on that one.
  shaderTexts[shader] = text;
  GLint type = 0;
  glGetShaderiv(shader, GL_SHADER_TYPE, &type);
  if (type != GL_FRAGMENT_SHADER) return nullptr;
  // A member rather than a local, because the caller reads the text after this returns.
  given = InstrumentLoops(text);
  if (given == text) return nullptr;
  // One buffer serves every program. At two counters a loop, its 4096 entries hold 2048 loops.
  if (!loopCounters) {
    glGenBuffers(1, &loopCounters);
    // This binds the general target as well as the indexed one, which is why glBufferData can
    // follow directly. The unbinding below leaves the indexed binding in place for the shaders.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kLoopCounterBinding, loopCounters);
    const std::vector<GLuint> zeros(4096, 0);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(zeros.size() * sizeof(GLuint)),
                 zeros.data(), GL_DYNAMIC_READ);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
  }
  return &given;
}

// Copies the text, so a shader name that GL hands out again later does not alter this program's
// record. The source has to be given before the attach. Stages other than fragment go into the
// vertex slot.
void DrawRecorder::AttachShader(unsigned program, unsigned shader) {
  GLint type = 0;
  glGetShaderiv(shader, GL_SHADER_TYPE, &type);
  auto& texts = programTexts[program];
  (type == GL_FRAGMENT_SHADER ? texts.second : texts.first) = shaderTexts[shader];
}

// The hook holds a bare pointer to this object, which must be gone before the object is.
DrawRecorder::~DrawRecorder() { ObserveDraws(nullptr); }

// Moving out leaves the member empty, so a Take after each frame yields that frame's draws alone,
// without a new Start.
std::vector<DrawRecord> DrawRecorder::Take() { return std::move(records); }
std::vector<ClearRecord> DrawRecorder::TakeClears() { return std::move(clears); }

void DrawRecorder::BeforeDraw() {
  if (!query) return;
  // Otherwise a draw of a program without loops would read counters by the previous draw's loop
  // count.
  counted = 0;
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (const auto it = programTexts.find(static_cast<GLuint>(program));
      it != programTexts.end() && loopCounters) {
    counted = FindLoops(it->second.second).size();
    if (counted) {
      // Zeroed for every draw, since the shaders add to whatever is there and the record is per
      // draw.
      const std::vector<GLuint> zeros(2 * counted, 0);
      glBindBuffer(GL_SHADER_STORAGE_BUFFER, loopCounters);
      glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0,
                      static_cast<GLsizeiptr>(zeros.size() * sizeof(GLuint)), zeros.data());
      glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    }
  }
  glBeginQuery(invocations ? GL_FRAGMENT_SHADER_INVOCATIONS_ARB : GL_SAMPLES_PASSED, query);
}

void DrawRecorder::AfterDraw(const DrawCall& call) {
  if (!query) return;
  glEndQuery(invocations ? GL_FRAGMENT_SHADER_INVOCATIONS_ARB : GL_SAMPLES_PASSED);
  DrawRecord r;
  GLuint64 fragments = 0;
  // Waits until the GPU has finished the draw.
  glGetQueryObjectui64v(query, GL_QUERY_RESULT, &fragments);
  r.glFragments = fragments;
  r.instances = call.instances;
  r.vertices = static_cast<uint64_t>(call.count) * static_cast<uint64_t>(call.instances);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  r.program = static_cast<GLuint>(program);
  if (const auto it = programTexts.find(r.program); it != programTexts.end()) {
    r.vertexText = it->second.first;
    r.fragmentText = it->second.second;
  }
  // The order matters from here: ReadTextures needs the uniforms, and TiledFragments needs both
  // the uniforms and the target size.
  ReadUniforms(r.program, r);
  ReadTextures(r);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  r.targetWidth = viewport[2];
  r.targetHeight = viewport[3];
  r.targetFormat = TargetFormat();
  if (!TiledFragments(r, call, &r.fragments)) {
    // The screen quad at 1920x1080 touches 960 x 540 quads, which makes 2073600 fragments. An odd
    // size rounds up: 1921 pixels across are 961 quads.
    r.fragments = call.count == 6 && call.instances == 1 && call.mode == GL_TRIANGLES
                      ? Quads(0, r.targetWidth, 0, r.targetHeight) * 4
                      : r.glFragments;
  }
  if (counted) {
    std::vector<GLuint> trips(2 * counted, 0);
    // Makes the shader's writes to the counters visible to the read-back that follows.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, loopCounters);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0,
                       static_cast<GLsizeiptr>(trips.size() * sizeof(GLuint)), trips.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // Loop k owns entries 2k and 2k + 1, so loops comes out in counter order.
    for (size_t k = 0; k < counted; ++k) r.loops.push_back({trips[2 * k], trips[2 * k + 1]});
  }
  records.push_back(std::move(r));
}

void DrawRecorder::AfterClear() {
  if (!query) return;
  ClearRecord c;
  AttachmentSize(&c.width, &c.height);
  c.format = TargetFormat();
  clears.push_back(c);
}

// Packed sizes, channels times bytes a channel: GL_RGB16F is 3 x 2 = 6, with no padding to a
// fourth channel.
int BytesPerTexel(GLenum f) {
  switch (f) {
    case GL_R8: return 1;
    case GL_RG8: case GL_R16F: case GL_R16: return 2;
    case GL_RGB8: return 3;
    case GL_RG16F: case GL_R32F: case GL_RGBA8: case GL_RG16: return 4;
    case GL_RGB16F: case GL_RGB16: return 6;
    case GL_RGBA16F: case GL_RG32F: case GL_RGBA16: return 8;
    case GL_RGB32F: return 12;
    case GL_RGBA32F: return 16;
    default: return 4;
  }
}

// Names each format that TargetFormat can return; the strings are literals and need no freeing.
const char* FormatName(GLenum f) {
  switch (f) {
    case GL_R8: return "R8";
    case GL_RG8: return "RG8";
    case GL_RGB8: return "RGB8";
    case GL_R16: return "R16";
    case GL_RG16: return "RG16";
    case GL_RGB16: return "RGB16";
    case GL_RGBA16: return "RGBA16";
    case GL_RGBA8: return "RGBA8";
    case GL_R16F: return "R16F";
    case GL_RG16F: return "RG16F";
    case GL_RGB16F: return "RGB16F";
    case GL_RGBA16F: return "RGBA16F";
    case GL_R32F: return "R32F";
    case GL_RG32F: return "RG32F";
    case GL_RGB32F: return "RGB32F";
    case GL_RGBA32F: return "RGBA32F";
    default: return "?";
  }
}

}  // namespace bench
