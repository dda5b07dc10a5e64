// The kit's shader plugin: compiles one fragment text with the kit's header
// and one uniform per parameter, keeps the kit clock and draws through hooks.
#pragma once
#include <string>
#include <vector>

#include "ffgl/FFGLObjects.h"
#include "ffgl/FFGLPlugin.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"
#include "ffgl/KitClock.h"

namespace ffglqs {

class Plugin;

// Locations of the kit's standard uniforms and of one uniform per parameter in
// one program, looked up once after link.
class KitUniforms {
 public:
  void Locate(GLuint program, const CFFGLPluginManager& params);
  void Clear();
  // Sets time, deltaTime, frame, bpm, phase, every parameter, and resolution
  // to the given size, on the program currently in use.
  void Upload(const Plugin& plugin, float width, float height) const;

 private:
  GLint time = -1, deltaTime = -1, frame = -1, resolution = -1, bpm = -1, phase = -1;
  std::vector<GLint> params;
};

class Plugin : public CFFGLPlugin {
 public:
  Plugin();
  ~Plugin() override;

  FFUInt32 InitGL(const FFGLViewportStruct* viewport) override;
  FFUInt32 DeInitGL() override;
  FFUInt32 ProcessOpenGL(ProcessOpenGLStruct* pGL) override;

  // Hooks for the plugin's own GL work.
  virtual FFUInt32 Init();
  virtual void Update();
  virtual FFUInt32 Render(ProcessOpenGLStruct* pGL);
  virtual void Clean();

  // The kit's vertex text: vPosition, vUV, maxUV, i_uv = vUV * maxUV.
  static const std::string& VertexText();
  // The vertex text the plugin's programs are built with: the kit's unless
  // the plugin set its own (it must keep the kit's inputs and outputs).
  const std::string& ProgramVertexText() const {
    return vertexText.empty() ? VertexText() : vertexText;
  }
  // Header + "uniform float <name>;" per parameter + body.
  std::string BuildFragmentText(const std::string& body) const;
  const std::string& GetFragmentText() const { return fragmentText; }

  const KitClock& GetClock() const { return clock; }
  const ffglex::FFGLShader& GetShader() const { return shader; }
  const ffglex::FFGLScreenQuad& GetQuad() const { return quad; }
  const KitUniforms& GetKitUniforms() const { return uniforms; }

 protected:
  void SetFragmentShader(std::string text) { fragmentText = std::move(text); }
  void SetFragmentHeader(std::string text) { fragmentHeader = std::move(text); }
  void SetVertexText(std::string text) { vertexText = std::move(text); }

 private:
  std::string vertexText;
  std::string fragmentHeader;
  std::string fragmentText;
  ffglex::FFGLShader shader;
  ffglex::FFGLScreenQuad quad;
  // Every texture of a frame is read through this: linear filtering, clamped
  // to the edge, no mipmaps, whatever the host set on its input texture or
  // bound on the units.
  ffglex::GLSampler sampler;
  KitUniforms uniforms;
  KitClock clock;
};

// A plugin with exactly one input texture, `inputTexture`.
class Effect : public Plugin {
 public:
  Effect();
};

}  // namespace ffglqs
