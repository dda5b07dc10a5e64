/*
 * Finds the for and while loops of a shader text by scanning characters, without a full parse, and
 * rewrites them. Rewrite is the core: it copies the text, cuts each loop into keyword, header and
 * body, and lets a callback return the replacement. FindLoops, InstrumentLoops and UnrollLoops
 * differ only in that callback, so a loop gets the same number in all three when they are given
 * the same text. Turns measured through one text's counters therefore fit only that text's
 * numbering.
 */
#include "bench/ShaderLoops.h"

#include <cctype>
#include <regex>

namespace bench {

namespace {

// The cast matters: isalnum is undefined for negative values, which a plain char holds for
// non-ASCII bytes.
bool Word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Past a comment or a preprocessor line at i, or i itself.
size_t PastComment(const std::string& s, size_t i) {
  if (s.compare(i, 2, "//") == 0) {
    // The line break itself is not consumed, so it stays in the output and still ends the comment
    // there.
    const size_t end = s.find('\n', i);
    return end == std::string::npos ? s.size() : end;
  }
  if (s.compare(i, 2, "/*") == 0) {
    const size_t end = s.find("*/", i + 2);
    return end == std::string::npos ? s.size() : end + 2;
  }
  if (s[i] == '#') {
    // A # counts as a directive only when nothing but blanks precede it on its line, so walk back
    // to check.
    size_t line = i;
    while (line > 0 && (s[line - 1] == ' ' || s[line - 1] == '\t')) --line;
    if (line == 0 || s[line - 1] == '\n') {
      const size_t end = s.find('\n', i);
      return end == std::string::npos ? s.size() : end;
    }
  }
  return i;
}

size_t SkipSpace(const std::string& s, size_t i) {
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    const size_t past = PastComment(s, i);
    if (past == i) break;
    i = past;
  }
  return i;
}

// Past the first code character from i on (comments and preprocessor lines
// skipped) for which `stop` is true, or the text's end.
template <typename Stop>
size_t PastFirst(const std::string& s, size_t i, Stop&& stop) {
  while (i < s.size()) {
    const size_t past = PastComment(s, i);
    if (past != i) {
      i = past;
      continue;
    }
    if (stop(s[i])) return i + 1;
    ++i;
  }
  return s.size();
}

// s[i] is an opening bracket; past its match.
size_t PastMatch(const std::string& s, size_t i) {
  // The scan starts on the bracket itself, which raises depth to 1. For "(a(b))" depth goes 1, 2,
  // 1, 0 and the result is 6; without a match it is the text's length.
  const char open = s[i], close = open == '(' ? ')' : '}';
  int depth = 0;
  return PastFirst(s, i, [&](char c) {
    if (c == open) ++depth;
    return c == close && --depth == 0;
  });
}

std::string WordAt(const std::string& s, size_t i) {
  // An index in the middle of a word gives "", so the tail of "xfor" is not taken for a keyword.
  if (i > 0 && Word(s[i - 1])) return "";
  size_t e = i;
  while (e < s.size() && Word(s[e])) ++e;
  return s.substr(i, e - i);
}

// Past the statement that starts at i (i past any space).
size_t StatementEnd(const std::string& s, size_t i) {
  if (i >= s.size()) return i;
  if (s[i] == '{') return PastMatch(s, i);
  const std::string w = WordAt(s, i);
  if (w == "for" || w == "while" || w == "if") {
    const size_t paren = SkipSpace(s, i + w.size());
    if (paren < s.size() && s[paren] == '(') {
      // Recursion handles bodies without braces: in "for (...) if (a) b; else c;" the loop ends
      // after "c;".
      size_t end = StatementEnd(s, SkipSpace(s, PastMatch(s, paren)));
      if (w == "if") {
        const size_t next = SkipSpace(s, end);
        if (WordAt(s, next) == "else") end = StatementEnd(s, SkipSpace(s, next + 4));
      }
      return end;
    }
  }
  // Semicolons inside parentheses don't end the statement.
  int depth = 0;
  return PastFirst(s, i, [&](char c) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    return c == ';' && depth == 0;
  });
}

bool Fixed(const std::string& keyword, const std::string& header) {
  // The back-references demand one variable in all three parts: "int i = 0; i < 4; ++i" matches,
  // while "i < n" or "i += 2" does not.
  static const std::regex fixed(
      R"(^\s*int\s+(\w+)\s*=\s*-?\d+\s*;\s*\1\s*(<|<=|>|>=)\s*-?\d+\s*;\s*(\+\+\1|\1\+\+|--\1|\1--)\s*$)");
  return keyword == "for" && std::regex_match(header, fixed);
}

// The three parts of a for header.
std::vector<std::string> Parts(const std::string& header) {
  std::vector<std::string> parts(1);
  int depth = 0;
  for (char c : header) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ';' && depth == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  // Guarantees that parts[0] to parts[2] exist, whatever the header holds.
  parts.resize(3);
  return parts;
}

bool Blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

struct Loop {
  std::string keyword, header, body;
  bool fixed;
  int index;
};

// Rewrites s[begin, end): every loop is handed to `emit` with its body
// already rewritten, loops numbered in the order they begin.
template <typename Emit>
std::string Rewrite(const std::string& s, size_t begin, size_t end, int& next, Emit&& emit) {
  std::string out;
  size_t i = begin;
  while (i < end) {
    const size_t past = PastComment(s, i);
    if (past != i) {
      out.append(s, i, past - i);
      i = past;
      continue;
    }
    // Only the first character of a word can start a keyword; anything else is copied singly.
    if (!Word(s[i]) || (i > 0 && Word(s[i - 1]))) {
      out += s[i++];
      continue;
    }
    const std::string w = WordAt(s, i);
    const size_t paren = SkipSpace(s, i + w.size());
    if ((w != "for" && w != "while") || paren >= end || s[paren] != '(') {
      out += w;
      i += w.size();
      continue;
    }
    const size_t headerEnd = PastMatch(s, paren);
    const size_t bodyStart = SkipSpace(s, headerEnd);
    const size_t bodyEnd = StatementEnd(s, bodyStart);
    Loop loop;
    loop.keyword = w;
    // Drops both brackets: for "for (i;;)" paren is 4 and headerEnd 9, so 3 characters remain.
    loop.header = s.substr(paren + 1, headerEnd - paren - 2);
    loop.fixed = Fixed(w, loop.header);
    // Taken before the recursion below, so an outer loop gets a lower number than the loops inside
    // it.
    loop.index = next++;
    loop.body = Rewrite(s, bodyStart, bodyEnd, next, emit);
    out += emit(loop);
    i = bodyEnd;
  }
  return out;
}

}  // namespace

std::vector<LoopInfo> FindLoops(const std::string& text) {
  std::vector<LoopInfo> loops;
  int next = 0;
  Rewrite(text, 0, text.size(), next, [&](const Loop& l) {
    // Inner loops are emitted before their outer one, so index 1 can arrive before index 0 and the
    // list grows as needed.
    if (loops.size() <= static_cast<size_t>(l.index)) loops.resize(static_cast<size_t>(l.index) + 1);
    loops[static_cast<size_t>(l.index)].fixed = l.fixed;
    return std::string();
  });
  return loops;
}

std::string InstrumentLoops(const std::string& text) {
  bool any = false;
  for (const LoopInfo& l : FindLoops(text)) any = any || !l.fixed;
  if (!any) return text;
  int next = 0;
  std::string out = Rewrite(text, 0, text.size(), next, [](const Loop& l) {
    const std::string plain = l.keyword + " (" + l.header + ") " + l.body;
    if (l.fixed) return plain;
    const std::string k = std::to_string(l.index);
    const std::string n = "fxLoopN" + k;
    // The outer braces keep the counter local and make the result one statement, still valid as
    // the body of an if without braces. Counting at the top of the body includes turns cut short
    // by continue or break. Loop 3 adds its turns to slot 6 and its entry to slot 7.
    return "{ uint " + n + " = 0u; " + l.keyword + " (" + l.header + ") { ++" + n + "; " +
           l.body + " } atomicAdd(fxLoopTrips[" + std::to_string(2 * l.index) + "], " + n +
           "); atomicAdd(fxLoopTrips[" + std::to_string(2 * l.index + 1) + "], 1u); }";
  });
  const std::string declarations =
      "#extension GL_ARB_shader_storage_buffer_object : require\n"
      "#extension GL_ARB_shading_language_420pack : require\n"
      "layout(std430, binding = " + std::to_string(kLoopCounterBinding) +
      ") buffer FxLoopCounters { uint fxLoopTrips[]; };\n";
  // GLSL wants #version ahead of everything but comments and space, so the declarations go below
  // that line.
  const size_t version = out.rfind("#version", 0) == 0 ? out.find('\n') : std::string::npos;
  out.insert(version == std::string::npos ? 0 : version + 1, declarations);
  return out;
}

std::string UnrollLoops(const std::string& text, const std::vector<long>& measured) {
  int next = 0;
  return Rewrite(text, 0, text.size(), next, [&](const Loop& l) {
    if (l.fixed) return "[[unroll]] " + l.keyword + " (" + l.header + ") " + l.body;
    const size_t k = static_cast<size_t>(l.index);
    const long turns = k < measured.size() ? measured[k] : 0;
    const std::string i = "fxLoopK" + std::to_string(l.index);
    std::string init, step;
    if (l.keyword == "for") {
      const std::vector<std::string> parts = Parts(l.header);
      init = Blank(parts[0]) ? "" : parts[0] + "; ";
      // The step joins the new loop's own increment, so it still runs after a continue. With 5
      // turns measured for loop 2, "int i = 0; i < n; i += 2" becomes "int i = 0;" followed by a
      // loop on fxLoopK2 below 5 that steps both variables.
      step = Blank(parts[2]) ? "" : ", " + parts[2];
    }
    return "{ " + init + "[[unroll]] for (int " + i + " = 0; " + i + " < " +
           std::to_string(turns) + "; ++" + i + step + ") " + l.body + " }";
  });
}

}  // namespace bench
