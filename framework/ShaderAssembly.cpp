/*
 * Builds complete fragment shader texts by joining strings. Each text is a preamble of defines and
 * globals, the safe-math piece, then the common library, the effect's source with its entry
 * renamed, and a closing piece that follows it. Everything after the safe-math piece goes through
 * the call rewrite as one string. The explicit-piece overloads do the joining, and the short
 * overloads pass them the embedded library.
 */
#include "framework/ShaderAssembly.h"

#include "framework/LookConstants.h"
#include "fxshaders.h"

namespace fx {

namespace {

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_';
}

std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  const size_t at = out.find(from);
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

// Searching resumes in the source after each match, so inserted text is never scanned again.
// `from` must not be empty: it would match at the same position forever. Matching is by plain
// substring, so "i_uv2" would become "fxUV2".
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t at = text.find(from, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// One rewrite rule over the whole text.
std::string RewriteCalls(std::string_view text, std::string_view name, std::string_view wrapper) {
  std::string out;
  out.reserve(text.size() + 64);
  size_t copied = 0;
  size_t p = text.find(name);
  while (p != std::string_view::npos) {
    // A hit inside a longer name or after a dot is no call: the "sqrt" in "inversesqrt(x)" is left
    // alone.
    bool isCall = p == 0 || !(IsIdentifierChar(text[p - 1]) || text[p - 1] == '.');
    size_t after = p + name.size();
    if (isCall) {
      size_t q = after;
      while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
      // Spaces and tabs may stand before the bracket, but a line break may not. This check also
      // keeps the "log" rule off "log2(", where a digit follows the name.
      isCall = q < text.size() && text[q] == '(';
    }
    if (isCall) {
      out.append(text.substr(copied, p - copied));
      out.append(wrapper);
      copied = after;
      p = text.find(name, after);
    } else {
      // `copied` stays put on a rejected hit, so the skipped text goes out with the next append.
      p = text.find(name, p + 1);
    }
  }
  out.append(text.substr(copied));
  return out;
}

// Every fixed piece begins and ends with a line break.
std::string Piece(std::string_view text) {
  // The line breaks keep a preprocessor directive at a piece's start on its own line, and stop a
  // closing "//" comment from swallowing what follows. Empty text gives a single line break.
  std::string out;
  if (text.empty() || text.front() != '\n') out.push_back('\n');
  out.append(text);
  if (out.back() != '\n') out.push_back('\n');
  return out;
}

const char* Flag(bool on) { return on ? "1" : "0"; }

// The limit of 65000 lies just under 65504, the largest finite value of a 16-bit float, so large
// results cannot turn into infinity in such a target.
const char* const kPreEntry =
    "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), "
    "vec4( 65000.0 ) ); }\n";
// Unlike the pre-pass, state has a lower bound of zero, so negative values from fxState are lost.
const char* const kStateEntry =
    "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), "
    "vec4( 65000.0 ) ); }\n";
const char* const kStaticEntry =
    "\nvoid main() { fragColor = vec4( clamp( fxStatic( i_uv / maxUV ), vec2( 0.0 ), "
    "vec2( 1.0 ) ), 0.0, 1.0 ); }\n";

}  // namespace

std::string SubstituteEntry(std::string_view source, EntryUse use) {
  // fxUV is a global that MainPreamble declares, so code outside the effect can set it before
  // calling fxMainQiv. Only this exact spelling of the entry is matched; a source without it keeps
  // its text there.
  if (use == EntryUse::Main)
    return ReplaceAll(ReplaceFirst(source, "void main()", "void fxMainQiv()"), "i_uv", "fxUV");
  // The appended entry piece defines main itself, and a second definition would not compile.
  return ReplaceFirst(source, "void main()", "void fxUnusedMainQiv()");
}

std::string RewriteSafeMath(std::string_view text) {
  static const std::string_view kRules[][2] = {
      {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"},
      {"pow", "fxPow"},               {"atan", "fxAtan"},           {"log2", "fxLog2"},
      {"log", "fxLog"},
  };
  std::string out(text);
  // Matching is case-sensitive and the wrappers carry a capital after "fx", so no rule touches
  // what another one wrote: "fxLog2" holds no "log".
  for (const auto& rule : kRules) out = RewriteCalls(out, rule[0], rule[1]);
  return out;
}

std::string WithoutComments(std::string_view text) {
  std::string code;
  code.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "//") == 0) {
      // `i` stops on the line break itself, which the last branch then copies, so "a//x" keeps its
      // line end.
      i = text.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      const size_t stop = end == std::string_view::npos ? text.size() : end + 2;
      for (size_t j = i; j < stop; ++j)
        if (text[j] == '\n') code += '\n';
      // A block comment parts the code on either side, as a space does.
      code += ' ';
      i = stop;
    } else {
      code += text[i++];
    }
  }
  return code;
}

std::string MainPreamble(const ShaderSwitches& s) {
  std::string text;
  text += std::string("#define FX_GENERIC_INERTIA ") + Flag(s.genericInertia) + "\n";
  text += std::string("#define FX_MAKE_3D ") + Flag(s.make3D) + "\n";
  text += std::string("#define FX_MOTION_REVEAL ") + Flag(s.motionReveal) + "\n";
  text += std::string("#define FX_BRAND ") + Flag(s.brand) + "\n";
  text += LookDefines(library::kAll);
  text +=
      "vec2 fxUV;\n"
      "vec2 fxUV0;\n"
      "uniform sampler2D revealField;\n"
      "uniform sampler2D inertiaField;\n"
      "uniform float fxInertiaPre;\n";
  return text;
}

// Writes none of the four switch defines of MainPreamble, so shared code cannot count on this
// preamble for them.
static std::string PassPreamble(const char* define) {
  return std::string(define) + "\n" + LookDefines(library::kAll) +
         "vec2 fxUV;\n"
         "vec2 fxUV0;\n"
         "uniform sampler2D revealField;\n";
}

std::string PrePreamble() { return PassPreamble("#define FX_PRE 1"); }
std::string StatePreamble() { return PassPreamble("#define FX_STATE 1"); }
std::string StaticPreamble() { return PassPreamble("#define FX_STATIC 1"); }

// The pieces are views, not copies; the texts behind them must outlive their use.
LibraryPieces EmbeddedLibrary() {
  return LibraryPieces{fxglsl::safemath, fxglsl::common, fxglsl::main_wrapper};
}

std::string AssembleMainText(std::string_view source, const ShaderSwitches& switches,
                             const LibraryPieces& pieces) {
  // The safe-math piece stays outside the rewrite: a wrapper there that calls its built-in would
  // otherwise be turned into a call to itself. The main wrapper is added after the entry
  // substitution, so any "i_uv" or "void main()" in it survives.
  return MainPreamble(switches) + Piece(pieces.safeMath) +
         RewriteSafeMath(Piece(pieces.common) + SubstituteEntry(source, EntryUse::Main) +
                         Piece(pieces.mainWrapper));
}

std::string AssemblePreText(std::string_view source, const LibraryPieces& pieces) {
  return PrePreamble() + Piece(pieces.safeMath) +
         RewriteSafeMath(Piece(pieces.common) + SubstituteEntry(source, EntryUse::PreOrState) +
                         kPreEntry);
}

std::string AssembleStateText(std::string_view source, const LibraryPieces& pieces) {
  return StatePreamble() + Piece(pieces.safeMath) +
         RewriteSafeMath(Piece(pieces.common) + SubstituteEntry(source, EntryUse::PreOrState) +
                         kStateEntry);
}

// Here `source` is the static layer's own text, which may have no main; the substitution then
// changes nothing.
std::string AssembleStaticText(std::string_view source, const LibraryPieces& pieces) {
  return StaticPreamble() + Piece(pieces.safeMath) +
         RewriteSafeMath(Piece(pieces.common) + SubstituteEntry(source, EntryUse::PreOrState) +
                         kStaticEntry);
}

std::string AssembleMainText(std::string_view source, const ShaderSwitches& switches) {
  return AssembleMainText(source, switches, EmbeddedLibrary());
}
std::string AssemblePreText(std::string_view source) {
  return AssemblePreText(source, EmbeddedLibrary());
}
std::string AssembleStateText(std::string_view source) {
  return AssembleStateText(source, EmbeddedLibrary());
}
std::string AssembleStaticText(std::string_view source) {
  return AssembleStaticText(source, EmbeddedLibrary());
}

}  // namespace fx
