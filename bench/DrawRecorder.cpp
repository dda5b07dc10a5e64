#include "bench/DrawRecorder.h"

#include <cstring>

namespace bench {

namespace {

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
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    UniformValue u;
    u.name.assign(name, static_cast<size_t>(length));
    if (const size_t bracket = u.name.find('['); bracket != std::string::npos)
      u.name.resize(bracket);
    u.type = type;
    u.arraySize = size;
    const int n = Components(type);
    for (GLint e = 0; e < size; ++e) {
      const std::string element = size > 1 ? u.name + "[" + std::to_string(e) + "]" : u.name;
      const GLint location = glGetUniformLocation(program, element.c_str());
      if (IsFloat(type)) {
        GLfloat v[16] = {};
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

void ReadTextures(DrawRecord& r) {
  GLint previous = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &previous);
  for (const UniformValue& u : r.uniforms) {
    if (u.type != GL_SAMPLER_2D || u.values.empty()) continue;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u.values[0]));
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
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
  glActiveTexture(static_cast<GLenum>(previous));
}

// The colour attachment's format from its channel sizes and type.
GLenum TargetFormat() {
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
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

}  // namespace

void DrawRecorder::Install() { ObserveDraws(this); }

bool DrawRecorder::Start() {
  invocations = glewIsSupported("GL_ARB_pipeline_statistics_query");
  glGenQueries(1, &query);
  records.clear();
  ObserveDraws(this);
  return query != 0;
}

void DrawRecorder::Stop() {
  if (query) glDeleteQueries(1, &query);
  query = 0;
}

void DrawRecorder::ShaderSource(unsigned shader, int count, const char* const* strings,
                                const int* lengths) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += lengths && lengths[i] >= 0 ? std::string(strings[i], static_cast<size_t>(lengths[i]))
                                       : std::string(strings[i]);
  shaderTexts[shader] = std::move(text);
}

void DrawRecorder::AttachShader(unsigned program, unsigned shader) {
  GLint type = 0;
  glGetShaderiv(shader, GL_SHADER_TYPE, &type);
  auto& texts = programTexts[program];
  (type == GL_FRAGMENT_SHADER ? texts.second : texts.first) = shaderTexts[shader];
}

DrawRecorder::~DrawRecorder() { ObserveDraws(nullptr); }

std::vector<DrawRecord> DrawRecorder::Take() { return std::move(records); }

void DrawRecorder::BeforeDraw() {
  if (!query) return;
  glBeginQuery(invocations ? GL_FRAGMENT_SHADER_INVOCATIONS_ARB : GL_SAMPLES_PASSED, query);
}

void DrawRecorder::AfterDraw(int instances) {
  if (!query) return;
  glEndQuery(invocations ? GL_FRAGMENT_SHADER_INVOCATIONS_ARB : GL_SAMPLES_PASSED);
  DrawRecord r;
  GLuint64 fragments = 0;
  glGetQueryObjectui64v(query, GL_QUERY_RESULT, &fragments);
  r.fragments = fragments;
  r.instances = instances;
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  r.program = static_cast<GLuint>(program);
  if (const auto it = programTexts.find(r.program); it != programTexts.end()) {
    r.vertexText = it->second.first;
    r.fragmentText = it->second.second;
  }
  ReadUniforms(r.program, r);
  ReadTextures(r);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  r.targetWidth = viewport[2];
  r.targetHeight = viewport[3];
  r.targetFormat = TargetFormat();
  records.push_back(std::move(r));
}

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
