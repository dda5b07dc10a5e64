// Reading a texture's level 0 back as RGBA floats (analysis fields, float
// render targets) on the current context.
#pragma once
#include <GL/glew.h>

#include "tools/hostlib/TexelGrid.h"

namespace fxhost {

// `width` x `height` must be the texture's level-0 size. The texture and
// pixel-pack buffer bindings it needs on the way are put back.
TexelGrid ReadTextureTexels(GLuint texture, int width, int height);

}  // namespace fxhost
