// Turns an effect's one GLSL source into the main, pre and state fragment
// texts, and its static source into the static layer's. Plain text work: no GL, done once per instance at construction.
#pragma once
#include <string>
#include <string_view>

namespace fx {

struct ShaderSwitches {
  bool genericInertia = false;  // FX_GENERIC_INERTIA
  bool make3D = false;          // FX_MAKE_3D
  bool motionReveal = false;    // FX_MOTION_REVEAL
  bool brand = false;           // FX_BRAND
};

enum class EntryUse { Main, PreOrState };

// Main: the first "void main()" becomes "void fxMainQiv()" and every "i_uv"
// becomes "fxUV". Pre/state: the first "void main()" becomes
// "void fxUnusedMainQiv()"; "i_uv" stays.
std::string SubstituteEntry(std::string_view source, EntryUse use);

// Redirects calls of smoothstep, normalize, sqrt, pow, atan, log2 and log to
// their guarded fx wrappers, in that rule order.
std::string RewriteSafeMath(std::string_view text);

// The text with its comments ("//" to the end of the line, "/*" to "*/")
// removed and the line breaks kept: what the switches read of an effect's
// source is its code.
std::string WithoutComments(std::string_view text);

std::string MainPreamble(const ShaderSwitches& switches);
std::string PrePreamble();
std::string StatePreamble();
std::string StaticPreamble();

// The fixed pieces (safe-math block, common library, main wrapper) are the
// embedded library texts; `source` is the effect's own GLSL.
std::string AssembleMainText(std::string_view source, const ShaderSwitches& switches);
std::string AssemblePreText(std::string_view source);
std::string AssembleStateText(std::string_view source);
// `source` defines vec2 fxStatic(vec2 uv); its values are clamped to [0, 1].
std::string AssembleStaticText(std::string_view source);

// The same with explicit pieces, for tests.
struct LibraryPieces {
  std::string_view safeMath;
  std::string_view common;
  std::string_view mainWrapper;
};
std::string AssembleMainText(std::string_view source, const ShaderSwitches& switches,
                             const LibraryPieces& pieces);
std::string AssemblePreText(std::string_view source, const LibraryPieces& pieces);
std::string AssembleStateText(std::string_view source, const LibraryPieces& pieces);
std::string AssembleStaticText(std::string_view source, const LibraryPieces& pieces);
LibraryPieces EmbeddedLibrary();

}  // namespace fx
