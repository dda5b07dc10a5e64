/*
 * Builds a set of GL objects and deletes them again. The constructor makes them one after another,
 * then draws a point into a small framebuffer so that one query has a result. It puts back the
 * draw framebuffer and viewport it found, but leaves the texture, unpack buffer, vertex array and
 * program bindings at 0.
 */
#include "tools/hostlib/CarelessHost.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace fxhost {

GLuint LinkedProgram(const char* vertexText) {
  const char* fragment = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  const GLuint program = glCreateProgram();
  for (auto [type, text] :
       {std::pair{GL_VERTEX_SHADER, vertexText}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    // GL only marks an attached shader for deletion; it goes when the program does.
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  return program;
}

CarelessHostObjects::CarelessHostObjects(size_t frameBytes) {
  program = LinkedProgram(
      "#version 410 core\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n");
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // A null pointer allocates without filling only while no unpack buffer is bound; otherwise it
  // means offset 0 in that buffer. So this has to precede the bindings below.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
  glGenBuffers(1, &smallUnpack);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, smallUnpack);
  glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STATIC_DRAW);
  const std::vector<uint8_t> garbage(frameBytes, 0xff);
  glGenBuffers(1, &frameUnpack);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, frameUnpack);
  glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(garbage.size()), garbage.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // This only reserves names; a query gets its kind at its first glBeginQuery.
  glGenQueries(1, &samplesQuery);
  glGenQueries(1, &anySamplesQuery);
  glGenQueries(1, &passedQuery);

  GLint framebuffer = 0, viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  // If this fails, the draw is skipped and passedQuery has no result.
  if (scratch.Create(4, 4)) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratch.Name());
    glViewport(0, 0, 4, 4);
    glUseProgram(program);
    // A core profile cannot draw without a vertex array, even though the shader reads no
    // attributes.
    glBindVertexArray(vertexArray.Get());
    glBeginQuery(GL_ANY_SAMPLES_PASSED, passedQuery);
    glDrawArrays(GL_POINTS, 0, 1);
    glEndQuery(GL_ANY_SAMPLES_PASSED);
    glBindVertexArray(0);
    glUseProgram(0);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// vertexArray deletes its name after this body, so the context must stay current until then.
CarelessHostObjects::~CarelessHostObjects() {
  glDeleteProgram(program);
  glDeleteTextures(1, &texture);
  glDeleteSamplers(1, &sampler);
  glDeleteBuffers(1, &smallUnpack);
  glDeleteBuffers(1, &frameUnpack);
  glDeleteQueries(1, &samplesQuery);
  glDeleteQueries(1, &anySamplesQuery);
  glDeleteQueries(1, &passedQuery);
  scratch.Release();
}

}  // namespace fxhost
