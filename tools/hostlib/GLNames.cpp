/*
 * Lists which GL names are alive by asking glIs* about each number in a range, and reports what
 * one scan has that an earlier one lacks. Scan fills one list per kind in ascending order, and
 * both Highest and AddedSince depend on that order.
 */
#include "tools/hostlib/GLNames.h"

#include <algorithm>
#include <iterator>

namespace fxhost {

const char* GLKindName(GLKind kind) {
  switch (kind) {
    case GLKind::Texture: return "textures";
    case GLKind::Framebuffer: return "framebuffers";
    case GLKind::Buffer: return "buffers";
    case GLKind::VertexArray: return "vertex arrays";
    case GLKind::Program: return "programs";
    case GLKind::Shader: return "shaders";
    case GLKind::Query: return "queries";
  }
  return "?";
}

// The table is indexed by GLKind, so its order must follow the enum. A generated texture,
// framebuffer, buffer or vertex array name that was never bound is not yet an object to glIs*, and
// is not listed.
LiveGLNames LiveGLNames::Scan(GLuint last) {
  // GLEW's entry points are pointers filled in at run time, so the table is
  // built here rather than as a constant.
  const std::array<GLboolean (*)(GLuint), kGLKindCount> isKind = {
      [](GLuint n) { return glIsTexture(n); },     [](GLuint n) { return glIsFramebuffer(n); },
      [](GLuint n) { return glIsBuffer(n); },      [](GLuint n) { return glIsVertexArray(n); },
      [](GLuint n) { return glIsProgram(n); },     [](GLuint n) { return glIsShader(n); },
      [](GLuint n) { return glIsQuery(n); },
  };
  LiveGLNames live;
  live.scanned = last;
  for (int kind = 0; kind < kGLKindCount; ++kind)
    for (GLuint n = 1; n <= last; ++n)
      if (isKind[kind](n)) live.names[kind].push_back(n);
  return live;
}

GLuint LiveGLNames::Highest() const {
  GLuint highest = 0;
  for (const std::vector<GLuint>& kind : names)
    if (!kind.empty()) highest = std::max(highest, kind.back());
  return highest;
}

// Names freed since `earlier` are not reported: {1, 2} before and {2, 5} now gives "textures: 5".
// If `earlier` scanned a shorter range, older objects beyond it count as added.
std::vector<std::string> LiveGLNames::AddedSince(const LiveGLNames& earlier,
                                                 const std::vector<GLKind>& ignored) const {
  std::vector<std::string> lines;
  for (int kind = 0; kind < kGLKindCount; ++kind) {
    if (std::find(ignored.begin(), ignored.end(), static_cast<GLKind>(kind)) != ignored.end())
      continue;
    std::vector<GLuint> added;
    // Needs both lists sorted, as Scan leaves them.
    std::set_difference(names[kind].begin(), names[kind].end(), earlier.names[kind].begin(),
                        earlier.names[kind].end(), std::back_inserter(added));
    if (added.empty()) continue;
    std::string line = std::string(GLKindName(static_cast<GLKind>(kind))) + ":";
    for (GLuint n : added) line += " " + std::to_string(n);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace fxhost
