// The GL state an FFGL host hands to a plugin and expects back after every
// call, captured in one snapshot and compared item by item.
//
// Two kinds of item:
//  - "found" items are the host's own and may hold anything: the draw and
//    read framebuffers, the viewport, the vertex array, array buffer and
//    pixel-unpack buffer, the clear colour, the unpack alignment, the sampler
//    object on each unit, blending and the colour mask of each draw buffer
//    after the first, and the queries the host has running. A plugin that
//    changes them must put back what it found.
//  - "reset" items are handed over at their GL defaults: program 0, texture
//    unit 0 active, no 2D texture on any unit, blending, depth, stencil,
//    scissor and culling off, blend add with one/zero, depth mask on with
//    less, colour mask all on, polygon mode fill, front face counter-clockwise,
//    rasterizer discard and the logic op off.
#pragma once
#include <GL/glew.h>

#include <string>
#include <vector>

namespace fxhost {

// Texture units whose 2D binding is captured (the units the plugin family uses).
constexpr int kCheckedTextureUnits = 16;
// Draw buffers whose blending and colour mask are captured (GL 4.1 has at
// least 8).
constexpr int kCheckedDrawBuffers = 8;
// Query targets whose running query is captured.
constexpr int kCheckedQueryTargets = 4;
extern const GLenum kQueryTargets[kCheckedQueryTargets];

struct GLStateSnapshot {
  // found items
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  GLint vertexArray = 0;
  GLint arrayBuffer = 0;
  GLint pixelUnpackBuffer = 0;
  GLfloat clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  GLint unpackAlignment = 4;
  GLint sampler[kCheckedTextureUnits] = {};
  // Draw buffer 0's are the reset items blend and colour mask.
  GLboolean blendOnBuffer[kCheckedDrawBuffers] = {};
  GLboolean colorMaskOfBuffer[kCheckedDrawBuffers][4] = {
      {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}, {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE},
      {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}, {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE},
      {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}, {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE},
      {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}, {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}};
  GLint runningQuery[kCheckedQueryTargets] = {};  // per kQueryTargets
  // reset items
  GLint program = 0;
  GLint activeTexture = GL_TEXTURE0;
  GLint texture2D[kCheckedTextureUnits] = {};
  GLboolean blend = GL_FALSE;
  GLboolean depthTest = GL_FALSE;
  GLboolean stencilTest = GL_FALSE;
  GLboolean scissorTest = GL_FALSE;
  GLboolean cullFace = GL_FALSE;
  GLint blendEquationRgb = GL_FUNC_ADD;
  GLint blendEquationAlpha = GL_FUNC_ADD;
  GLint blendSrcRgb = GL_ONE;
  GLint blendDstRgb = GL_ZERO;
  GLint blendSrcAlpha = GL_ONE;
  GLint blendDstAlpha = GL_ZERO;
  GLboolean depthMask = GL_TRUE;
  GLint depthFunc = GL_LESS;
  GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLint polygonMode = GL_FILL;
  GLint frontFace = GL_CCW;
  GLboolean rasterizerDiscard = GL_FALSE;
  GLboolean logicOp = GL_FALSE;
};

// Reads every item from the current context. The active texture unit is
// switched while the units are read and put back before returning.
GLStateSnapshot CaptureGLState();

// One line per item that differs, "name: before -> after", in a fixed order;
// empty when the two agree.
std::vector<std::string> CompareGLState(const GLStateSnapshot& before,
                                        const GLStateSnapshot& after);

// The reset items of `state` that are not at the defaults a host hands over,
// in the form of CompareGLState (default -> actual). Found items are ignored.
std::vector<std::string> ResetItemsOffDefault(const GLStateSnapshot& state);

// Sets every item of the snapshot in the current context (the active unit
// last), so a host can undo what a faulty call left behind. Running queries
// cannot be set: they are left as they are.
void ApplyGLState(const GLStateSnapshot& state);

}  // namespace fxhost
