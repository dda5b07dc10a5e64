// Every draw of a frame as the GPU is asked to run it: the program's texts as
// GL compiled them, every active uniform's value at the draw, the textures its
// samplers read, the target and the fragments the draw ran (GL's fragment
// shader invocation count, so a discarded fragment counts as run).
// Sits behind bench/GLCallCounter's draw observer: nothing in the plugin
// changes.
#pragma once
#include <GL/glew.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/GLCallCounter.h"

namespace bench {

struct UniformValue {
  std::string name;      // without "[0]"
  GLenum type = 0;       // GL_FLOAT_VEC2, GL_INT, GL_SAMPLER_2D...
  int arraySize = 1;
  std::vector<double> values;  // arraySize x components
};

struct SampledTexture {
  std::string sampler;
  int width = 0, height = 0;
  GLenum internalFormat = 0;
};

struct DrawRecord {
  GLuint program = 0;
  std::string vertexText, fragmentText;
  std::vector<UniformValue> uniforms;
  std::vector<SampledTexture> textures;
  int targetWidth = 0, targetHeight = 0;  // the viewport's size
  GLenum targetFormat = 0;                // the colour attachment's internal format
  uint64_t fragments = 0;
  int instances = 1;
};

class DrawRecorder : public DrawObserver {
 public:
  // Install before the plugin makes its programs (it sees their texts only as
  // they are given to GL); Start and Stop bracket the recorded frames.
  void Install();
  // Needs the context current. Between Start and Stop every draw is kept.
  bool Start();
  ~DrawRecorder() override;
  void Stop();
  std::vector<DrawRecord> Take();

  void BeforeDraw() override;
  void AfterDraw(int instances) override;
  void ShaderSource(unsigned shader, int count, const char* const* strings,
                    const int* lengths) override;
  void AttachShader(unsigned program, unsigned shader) override;

 private:
  std::map<unsigned, std::string> shaderTexts;
  std::map<unsigned, std::pair<std::string, std::string>> programTexts;  // vertex, fragment
  GLuint query = 0;
  bool invocations = false;  // GL_FRAGMENT_SHADER_INVOCATIONS_ARB, else samples passed
  std::vector<DrawRecord> records;
};

// Bytes a texel of an internal format takes (4 for formats not named).
int BytesPerTexel(GLenum internalFormat);
const char* FormatName(GLenum internalFormat);

}  // namespace bench
