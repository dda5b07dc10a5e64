// Every draw of a frame as the GPU is asked to run it: the program's texts as
// the plugin gave them to GL, every active uniform's value at the draw, the
// textures its samplers read, the target, the vertices, the fragments a GPU
// runs for it (below) and the turns of its loops; and every clear.
// Sits behind bench/GLCallCounter's draw observer. The plugin's pictures do
// not change; what GL is given differs only by counters around the loops
// whose turns are not constants (bench/ShaderLoops.h).
//
// Fragments as a GPU shades them, in 2x2 quads: a draw of the screen quad
// (six vertices, one instance) covers its viewport; a tiled draw of the
// framework's vertex stage covers the tiles its instances draw (read from the
// tile map it is given), each tile its own quads. Any other draw counts what
// GL ran (GL's fragment shader invocation count, in llvmpipe's 4x4 blocks).
#pragma once
#include <GL/glew.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/GLCallCounter.h"
#include "bench/ShaderLoops.h"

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
  int instances = 1;
  uint64_t fragments = 0;      // in 2x2 quads, as above
  uint64_t glFragments = 0;    // what GL ran
  uint64_t vertices = 0;       // vertex count x instances
  std::vector<LoopTurns> loops;  // per loop of the fragment text
};

// A glClear or glClearBufferfv: the bound attachment's size and format.
struct ClearRecord {
  int width = 0, height = 0;
  GLenum format = 0;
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
  std::vector<ClearRecord> TakeClears();

  void BeforeDraw() override;
  void AfterDraw(const DrawCall& call) override;
  void AfterClear() override;
  const std::string* ShaderSource(unsigned shader, int count, const char* const* strings,
                                  const int* lengths) override;
  void AttachShader(unsigned program, unsigned shader) override;

 private:
  std::map<unsigned, std::string> shaderTexts;
  std::map<unsigned, std::pair<std::string, std::string>> programTexts;  // vertex, fragment
  GLuint query = 0;
  bool invocations = false;  // GL_FRAGMENT_SHADER_INVOCATIONS_ARB, else samples passed
  std::vector<DrawRecord> records;
  std::vector<ClearRecord> clears;
  std::string given;          // the last text given to GL in place of a shader's own
  GLuint loopCounters = 0;    // the buffer InstrumentLoops' counters live in
  size_t counted = 0;         // loops of the program being drawn
};

// Bytes a texel of an internal format takes (4 for formats not named).
int BytesPerTexel(GLenum internalFormat);
const char* FormatName(GLenum internalFormat);

}  // namespace bench
