/*
 * Compiles a plugin's fragment text with the kit's header and one float uniform per parameter,
 * then uploads clock, beat and parameter values before each render. InitGL builds the sampler,
 * program and quad, looks up the uniforms and calls Init; ProcessOpenGL fails while no program is
 * ready. The parameter list fixes both the declared uniforms and the order of their stored
 * locations, so it must not change between InitGL and a later upload.
 */
#include "ffgl/ffglqsPlugin.h"

#include "ffgl/FFGLScopedBindings.h"
#include "platform/Platform.h"

namespace ffglqs {

namespace {

// Has to come first in the assembled text, because GLSL allows only comments and white space
// before #version.
const char* const kPluginHeader =
    "#version 410 core\n"
    "out vec4 fragColor;\n"
    "uniform vec2 resolution;\n"
    "uniform float time;\n"
    "uniform float deltaTime;\n"
    "uniform int frame;\n"
    "uniform float bpm;\n"
    "uniform float phase;\n"
    "in vec2 i_uv;\n";

const char* const kEffectInput = "uniform sampler2D inputTexture;\n";

ffglex::GLSampler MakeFrameSampler() {
  ffglex::GLSampler sampler = ffglex::MakeSampler();
  if (!sampler) return sampler;
  const GLuint s = sampler.Get();
  // The GL default minification filter reads mipmaps, and a texture without them would count as
  // incomplete. GL_LINEAR reads the base level only.
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  return sampler;
}

}  // namespace

void KitUniforms::Locate(GLuint program, const CFFGLPluginManager& plugin) {
  time = glGetUniformLocation(program, "time");
  deltaTime = glGetUniformLocation(program, "deltaTime");
  frame = glGetUniformLocation(program, "frame");
  resolution = glGetUniformLocation(program, "resolution");
  bpm = glGetUniformLocation(program, "bpm");
  phase = glGetUniformLocation(program, "phase");
  // Locations of -1 are stored too, so entry i always belongs to parameter i.
  params.clear();
  for (const auto& p : plugin.GetParams())
    params.push_back(glGetUniformLocation(program, p->GetName().c_str()));
}

void KitUniforms::Clear() {
  time = deltaTime = frame = resolution = bpm = phase = -1;
  params.clear();
}

void KitUniforms::Upload(const Plugin& plugin, float width, float height) const {
  const KitClock& clock = plugin.GetClock();
  // GL ignores a location of -1, so a standard uniform that the shader does not use needs no
  // check.
  glUniform1f(time, clock.time);
  glUniform1f(deltaTime, clock.delta);
  glUniform1i(frame, clock.frame);
  glUniform2f(resolution, width, height);
  glUniform1f(bpm, plugin.GetBpm());
  glUniform1f(phase, plugin.GetBarPhase());
  const auto& all = plugin.GetParams();
  for (size_t i = 0; i < params.size() && i < all.size(); ++i)
    if (params[i] >= 0) glUniform1f(params[i], all[i]->GetValue());
}

Plugin::Plugin() : fragmentHeader(kPluginHeader) {
  clock.creationStampNs = platform::SystemClockNs();
}

Plugin::~Plugin() = default;

const std::string& Plugin::VertexText() {
  static const std::string text =
      "#version 410 core\n"
      "layout(location = 0) in vec4 vPosition;\n"
      "layout(location = 1) in vec2 vUV;\n"
      "uniform vec2 maxUV;\n"
      "out vec2 i_uv;\n"
      "void main()\n"
      "{\n"
      "  gl_Position = vPosition;\n"
      "  i_uv = vUV * maxUV;\n"
      "}\n";
  return text;
}

std::string Plugin::BuildFragmentText(const std::string& body) const {
  std::string text = fragmentHeader;
  // The name goes into the GLSL unchanged, so it must be a valid identifier: "Edge_Smooth" works,
  // a name with a space would not compile.
  for (const auto& p : GetParams()) text += "uniform float " + p->GetName() + ";\n";
  text += body;
  return text;
}

FFUInt32 Plugin::InitGL(const FFGLViewportStruct* viewport) {
  if (CFFGLPlugin::InitGL(viewport) != FF_SUCCESS) return FF_FAIL;
  sampler = MakeFrameSampler();
  if (!sampler || !shader.Compile(ProgramVertexText(), BuildFragmentText(fragmentText)) ||
      !quad.Initialise()) {
    DeInitGL();
    return FF_FAIL;
  }
  // Locations exist only after linking, and Init may already rely on them.
  uniforms.Locate(shader.GetGLID(), *this);
  if (Init() != FF_SUCCESS) {
    DeInitGL();
    return FF_FAIL;
  }
  return FF_SUCCESS;
}

FFUInt32 Plugin::DeInitGL() {
  shader.FreeGLResources();
  uniforms.Clear();
  quad.Release();
  sampler.Reset();
  // Runs after the kit's own objects are released, and also when InitGL failed before Init was
  // called, so an override must cope with resources it never created.
  Clean();
  return FF_SUCCESS;
}

FFUInt32 Plugin::ProcessOpenGL(ProcessOpenGLStruct* pGL) {
  if (!shader.IsReady()) return FF_FAIL;
  // The host's bindings are read here, once; every pass restores from this.
  ffglex::FrameBindings frameBindings(sampler.Get());
  clock.Update(DemoClockSwitch(), platform::SystemClockNs(), GetHostTime());
  FFUInt32 result;
  {
    ffglex::ScopedShaderBinding bind(shader.GetGLID());
    uniforms.Upload(*this, static_cast<float>(currentViewport.width),
                    static_cast<float>(currentViewport.height));
    // Called with the program bound and the kit's uniforms already set, so an override can set its
    // own uniforms or replace the kit's values for this frame.
    Update();
    result = Render(pGL);
  }
  return result;
}

FFUInt32 Plugin::Init() { return FF_SUCCESS; }
void Plugin::Update() {}
FFUInt32 Plugin::Render(ProcessOpenGLStruct*) { return FF_SUCCESS; }
void Plugin::Clean() {}

Effect::Effect() {
  SetMinInputs(1);
  SetMaxInputs(1);
  SetFragmentHeader(std::string(kPluginHeader) + kEffectInput);
}

}  // namespace ffglqs
