// The GL objects alive in the current context, by kind, among the first
// names. GL hands out small integers and (in Mesa) reuses freed ones, so a
// scan of the first few thousand sees everything a handful of instances make.
// Tests compare two scans to find objects that outlived their owner.
#pragma once
#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

namespace fxhost {

enum class GLKind { Texture, Framebuffer, Buffer, VertexArray, Program, Shader, Query };
constexpr int kGLKindCount = 7;

const char* GLKindName(GLKind kind);

struct LiveGLNames {
  std::array<std::vector<GLuint>, kGLKindCount> names;  // ascending, per GLKind
  GLuint scanned = 0;

  // glIs* over names 1..last. Needs a current context.
  static LiveGLNames Scan(GLuint last = 4096);

  const std::vector<GLuint>& Of(GLKind kind) const { return names[static_cast<int>(kind)]; }
  // The largest live name of any kind; 0 when nothing is alive.
  GLuint Highest() const;
  // One line per kind that has names alive here but not in `earlier`,
  // "textures: 12 13"; empty when there are none. Kinds in `ignored` are left out.
  std::vector<std::string> AddedSince(const LiveGLNames& earlier,
                                      const std::vector<GLKind>& ignored = {}) const;
};

}  // namespace fxhost
