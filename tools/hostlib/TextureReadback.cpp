/*
 * Sizes a CPU grid, then has GL fill it between saving and restoring two bindings.
 */
#include "tools/hostlib/TextureReadback.h"

namespace fxhost {

TexelGrid ReadTextureTexels(GLuint texture, int width, int height) {
  TexelGrid grid;
  if (width <= 0 || height <= 0) return grid;
  grid.width = width;
  grid.height = height;
  grid.texels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  GLint bound = 0, packBuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  // With a pack buffer bound, glGetTexImage would take the data pointer as an offset into that
  // buffer.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Texels are 16 bytes, so no GL_PACK_ALIGNMENT value pads the rows.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, grid.texels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  return grid;
}

}  // namespace fxhost
