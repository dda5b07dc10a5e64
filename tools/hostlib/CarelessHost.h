// GL objects a careless host keeps bound around its calls to a plugin: a
// program, a vertex array, a texture, a sampler object that filters nearest
// and repeats (where a plugin's own targets filter linearly and clamp),
// pixel-unpack buffers (one too small for any texture, one that holds a frame
// of garbage), a query of each kind it may run around a call, and a query
// whose result is "samples passed", for conditional rendering around a call.
// Made and released with the context current; nothing is left bound.
#pragma once
#include <GL/glew.h>

#include <cstddef>

#include "tools/hostlib/GLObject.h"
#include "tools/hostlib/HostFramebuffer.h"

namespace fxhost {

// A linked program: this vertex text and a fragment that writes 1.
GLuint LinkedProgram(const char* vertexText);

struct CarelessHostObjects {
  // `frameBytes`: the size of the unpack buffer that holds a frame.
  explicit CarelessHostObjects(size_t frameBytes);
  ~CarelessHostObjects();
  CarelessHostObjects(const CarelessHostObjects&) = delete;
  CarelessHostObjects& operator=(const CarelessHostObjects&) = delete;

  GLuint program = 0;  // draws one point at the centre of what is bound
  GLObject vertexArray = GLObject::VertexArray();
  GLuint texture = 0;  // 4 x 4 RGBA8
  GLuint sampler = 0;
  GLuint smallUnpack = 0;
  GLuint frameUnpack = 0;
  GLuint samplesQuery = 0;     // for GL_SAMPLES_PASSED
  GLuint anySamplesQuery = 0;  // for GL_ANY_SAMPLES_PASSED
  GLuint passedQuery = 0;      // an any-samples-passed query that passed

 private:
  HostFramebuffer scratch;  // where the passed query's point was drawn
};

}  // namespace fxhost
