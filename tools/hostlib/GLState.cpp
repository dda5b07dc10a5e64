/*
 * Reads the OpenGL state around a plugin call into a snapshot, turns snapshots into lists of names
 * and texts, and reports the entries whose texts differ. CaptureGLState fills the snapshot, Items
 * flattens it in a fixed order, and Differences pairs two such lists by position; CompareGLState
 * and ResetItemsOffDefault differ in their baseline and in how much they list. ApplyGLState writes
 * a snapshot back. No state is kept between calls, and the GL work acts on whichever context is
 * current.
 */
#include "tools/hostlib/GLState.h"

#include <cstdio>
#include <utility>

namespace fxhost {

// The order is shared with kNames in QueryTargetName and with runningQuery in the snapshot: index
// 2 is GL_PRIMITIVES_GENERATED in each. Reordering one alone would put the wrong name on a
// reported query.
const GLenum kQueryTargets[kCheckedQueryTargets] = {GL_SAMPLES_PASSED, GL_ANY_SAMPLES_PASSED,
                                                    GL_PRIMITIVES_GENERATED, GL_TIME_ELAPSED};

namespace {

const char* QueryTargetName(int i) {
  static const char* const kNames[kCheckedQueryTargets] = {
      "samples passed", "any samples passed", "primitives generated", "time elapsed"};
  return kNames[i];
}

// Takes blend equations, blend factors, depth functions, polygon modes and windings in one switch,
// which works because their GL values do not collide; a repeated value would not compile.
std::string EnumName(GLint value) {
  switch (value) {
    case GL_FUNC_ADD: return "GL_FUNC_ADD";
    case GL_FUNC_SUBTRACT: return "GL_FUNC_SUBTRACT";
    case GL_FUNC_REVERSE_SUBTRACT: return "GL_FUNC_REVERSE_SUBTRACT";
    case GL_MIN: return "GL_MIN";
    case GL_MAX: return "GL_MAX";
    case GL_ZERO: return "GL_ZERO";
    case GL_ONE: return "GL_ONE";
    case GL_SRC_COLOR: return "GL_SRC_COLOR";
    case GL_ONE_MINUS_SRC_COLOR: return "GL_ONE_MINUS_SRC_COLOR";
    case GL_SRC_ALPHA: return "GL_SRC_ALPHA";
    case GL_ONE_MINUS_SRC_ALPHA: return "GL_ONE_MINUS_SRC_ALPHA";
    case GL_DST_ALPHA: return "GL_DST_ALPHA";
    case GL_ONE_MINUS_DST_ALPHA: return "GL_ONE_MINUS_DST_ALPHA";
    case GL_DST_COLOR: return "GL_DST_COLOR";
    case GL_ONE_MINUS_DST_COLOR: return "GL_ONE_MINUS_DST_COLOR";
    case GL_NEVER: return "GL_NEVER";
    case GL_LESS: return "GL_LESS";
    case GL_EQUAL: return "GL_EQUAL";
    case GL_LEQUAL: return "GL_LEQUAL";
    case GL_GREATER: return "GL_GREATER";
    case GL_NOTEQUAL: return "GL_NOTEQUAL";
    case GL_GEQUAL: return "GL_GEQUAL";
    case GL_ALWAYS: return "GL_ALWAYS";
    case GL_POINT: return "GL_POINT";
    case GL_LINE: return "GL_LINE";
    case GL_FILL: return "GL_FILL";
    case GL_CW: return "GL_CW";
    case GL_CCW: return "GL_CCW";
    // Legal values without a case end up here too: the blend factor GL_SRC_ALPHA_SATURATE prints
    // as 0x0308. The longest result, 0x and eight digits, needs 11 of the 16 bytes.
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
      return text;
    }
  }
}

std::string Ints(const GLint* v, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(v[i]);
  return text;
}

std::string Floats(const GLfloat* v, int n) {
  std::string text;
  char one[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(one, sizeof one, "%s%g", i ? "," : "", static_cast<double>(v[i]));
    text += one;
  }
  return text;
}

std::string Bools(const GLboolean* v, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::string(i ? "," : "") + (v[i] ? "on" : "off");
  return text;
}

using Item = std::pair<std::string, std::string>;

// Every item as (name, value text), found items first.
std::vector<Item> Items(const GLStateSnapshot& s, bool resetItemsOnly) {
  // The length and order of this list depend on resetItemsOnly alone, not on the values, because
  // Differences matches entries by index; an entry added only for some snapshots would pair
  // unrelated items. A new snapshot field needs its line here, or its changes go unreported.
  std::vector<Item> items;
  if (!resetItemsOnly) {
    items.emplace_back("draw framebuffer", std::to_string(s.drawFramebuffer));
    items.emplace_back("read framebuffer", std::to_string(s.readFramebuffer));
    items.emplace_back("viewport", Ints(s.viewport, 4));
    items.emplace_back("vertex array", std::to_string(s.vertexArray));
    items.emplace_back("array buffer", std::to_string(s.arrayBuffer));
    items.emplace_back("pixel unpack buffer", std::to_string(s.pixelUnpackBuffer));
    items.emplace_back("clear colour", Floats(s.clearColor, 4));
    items.emplace_back("unpack alignment", std::to_string(s.unpackAlignment));
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit)
      items.emplace_back("sampler on unit " + std::to_string(unit), std::to_string(s.sampler[unit]));
    // Starts at 1 because buffer 0 is listed further down as blend and colour mask; listing it
    // here as well would report one change twice.
    for (int b = 1; b < kCheckedDrawBuffers; ++b) {
      items.emplace_back("blend on draw buffer " + std::to_string(b), Bools(&s.blendOnBuffer[b], 1));
      items.emplace_back("colour mask of draw buffer " + std::to_string(b),
                         Bools(s.colorMaskOfBuffer[b], 4));
    }
    for (int q = 0; q < kCheckedQueryTargets; ++q)
      items.emplace_back(std::string("running ") + QueryTargetName(q) + " query",
                         std::to_string(s.runningQuery[q]));
  }
  items.emplace_back("program", std::to_string(s.program));
  items.emplace_back("active texture unit", std::to_string(s.activeTexture - GL_TEXTURE0));
  for (int unit = 0; unit < kCheckedTextureUnits; ++unit)
    items.emplace_back("2D texture on unit " + std::to_string(unit),
                       std::to_string(s.texture2D[unit]));
  items.emplace_back("blend", Bools(&s.blend, 1));
  items.emplace_back("depth test", Bools(&s.depthTest, 1));
  items.emplace_back("stencil test", Bools(&s.stencilTest, 1));
  items.emplace_back("scissor test", Bools(&s.scissorTest, 1));
  items.emplace_back("cull face", Bools(&s.cullFace, 1));
  items.emplace_back("blend equation rgb", EnumName(s.blendEquationRgb));
  items.emplace_back("blend equation alpha", EnumName(s.blendEquationAlpha));
  items.emplace_back("blend src rgb", EnumName(s.blendSrcRgb));
  items.emplace_back("blend dst rgb", EnumName(s.blendDstRgb));
  items.emplace_back("blend src alpha", EnumName(s.blendSrcAlpha));
  items.emplace_back("blend dst alpha", EnumName(s.blendDstAlpha));
  items.emplace_back("depth mask", Bools(&s.depthMask, 1));
  items.emplace_back("depth func", EnumName(s.depthFunc));
  items.emplace_back("colour mask", Bools(s.colorMask, 4));
  items.emplace_back("polygon mode", EnumName(s.polygonMode));
  items.emplace_back("front face", EnumName(s.frontFace));
  items.emplace_back("rasterizer discard", Bools(&s.rasterizerDiscard, 1));
  items.emplace_back("logic op", Bools(&s.logicOp, 1));
  return items;
}

// Both lists must come from Items with the same flag. A program changed from 0 to 7 gives the line
// "program: 0 -> 7"; equal texts give none.
std::vector<std::string> Differences(const std::vector<Item>& before,
                                     const std::vector<Item>& after) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (before[i].second != after[i].second)
      lines.push_back(before[i].first + ": " + before[i].second + " -> " + after[i].second);
  return lines;
}

}  // namespace

// The snapshot starts out with its header defaults, and a GL query that raises an error writes
// nothing, so such an item keeps its default.
GLStateSnapshot CaptureGLState() {
  GLStateSnapshot s;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.pixelUnpackBuffer);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
  glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
  // Must be read before the loop below, which moves the active unit; read after it, the answer
  // would be unit 15, the last one visited.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
  for (int unit = 0; unit < kCheckedTextureUnits; ++unit) {
    // Both bindings below are answered for the active unit only, so each unit has to be made
    // active in turn.
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture2D[unit]);
    glGetIntegerv(GL_SAMPLER_BINDING, &s.sampler[unit]);
  }
  glActiveTexture(static_cast<GLenum>(s.activeTexture));
  // Buffer 0 is read here too, although Items and ApplyGLState take its values from blend and
  // colorMask.
  for (int b = 0; b < kCheckedDrawBuffers; ++b) {
    s.blendOnBuffer[b] = glIsEnabledi(GL_BLEND, static_cast<GLuint>(b));
    glGetBooleani_v(GL_COLOR_WRITEMASK, static_cast<GLuint>(b), s.colorMaskOfBuffer[b]);
  }
  // GL answers 0 for a target with no query running, which is also the snapshot's default.
  for (int q = 0; q < kCheckedQueryTargets; ++q)
    glGetQueryiv(kQueryTargets[q], GL_CURRENT_QUERY, &s.runningQuery[q]);
  s.rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD);
  s.logicOp = glIsEnabled(GL_COLOR_LOGIC_OP);
  // Without an index, GL_BLEND here and GL_COLOR_WRITEMASK below answer for draw buffer 0.
  s.blend = glIsEnabled(GL_BLEND);
  s.depthTest = glIsEnabled(GL_DEPTH_TEST);
  s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
  s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
  s.cullFace = glIsEnabled(GL_CULL_FACE);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquationRgb);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEquationAlpha);
  glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRgb);
  glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRgb);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
  glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
  glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
  // Core profiles keep one mode for both faces, but drivers answer two values.
  GLint polygonModes[2] = {GL_FILL, GL_FILL};
  // Passing the address of the single polygonMode field instead would let a second value overwrite
  // its neighbour.
  glGetIntegerv(GL_POLYGON_MODE, polygonModes);
  s.polygonMode = polygonModes[0];
  glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
  return s;
}

std::vector<std::string> CompareGLState(const GLStateSnapshot& before,
                                        const GLStateSnapshot& after) {
  return Differences(Items(before, false), Items(after, false));
}

// A default-built snapshot is the baseline, so the initialisers in the header are the defaults
// being tested: changing one changes what counts as off default. Blending left on gives "blend:
// off -> on".
std::vector<std::string> ResetItemsOffDefault(const GLStateSnapshot& state) {
  return Differences(Items(GLStateSnapshot{}, true), Items(state, true));
}

// Calls that set all draw buffers at once come before those that set a single one. The objects
// named in the snapshot must still exist.
void ApplyGLState(const GLStateSnapshot& s) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(s.drawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(s.readFramebuffer));
  glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  glBindVertexArray(static_cast<GLuint>(s.vertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(s.pixelUnpackBuffer));
  glClearColor(s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
  glUseProgram(static_cast<GLuint>(s.program));
  for (int unit = 0; unit < kCheckedTextureUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture2D[unit]));
    glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(s.sampler[unit]));
  }
  glActiveTexture(static_cast<GLenum>(s.activeTexture));
  const std::pair<GLenum, GLboolean> enables[] = {{GL_BLEND, s.blend},
                                                  {GL_DEPTH_TEST, s.depthTest},
                                                  {GL_STENCIL_TEST, s.stencilTest},
                                                  {GL_SCISSOR_TEST, s.scissorTest},
                                                  {GL_CULL_FACE, s.cullFace},
                                                  {GL_RASTERIZER_DISCARD, s.rasterizerDiscard},
                                                  {GL_COLOR_LOGIC_OP, s.logicOp}};
  // glEnable and glDisable of GL_BLEND switch every draw buffer, so the indexed loop has to
  // follow. With blend off and blendOnBuffer[2] on, the reverse order would leave buffer 2 off.
  for (const auto& [cap, on] : enables) on ? glEnable(cap) : glDisable(cap);
  for (GLuint b = 1; b < kCheckedDrawBuffers; ++b)
    s.blendOnBuffer[b] ? glEnablei(GL_BLEND, b) : glDisablei(GL_BLEND, b);
  glBlendEquationSeparate(static_cast<GLenum>(s.blendEquationRgb),
                          static_cast<GLenum>(s.blendEquationAlpha));
  glBlendFuncSeparate(static_cast<GLenum>(s.blendSrcRgb), static_cast<GLenum>(s.blendDstRgb),
                      static_cast<GLenum>(s.blendSrcAlpha), static_cast<GLenum>(s.blendDstAlpha));
  glDepthMask(s.depthMask);
  glDepthFunc(static_cast<GLenum>(s.depthFunc));
  // Writes the mask of every draw buffer; the loop after it then gives buffers 1 to 7 their own.
  glColorMask(s.colorMask[0], s.colorMask[1], s.colorMask[2], s.colorMask[3]);
  for (GLuint b = 1; b < kCheckedDrawBuffers; ++b) {
    const GLboolean* m = s.colorMaskOfBuffer[b];
    glColorMaski(b, m[0], m[1], m[2], m[3]);
  }
  glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(s.polygonMode));
  glFrontFace(static_cast<GLenum>(s.frontFace));
}

}  // namespace fxhost
