// The loops of a GLSL text, for bench/gpu-cost: a compiler's listing counts a
// loop's body once however many turns it runs, so every loop is either
// unrolled by the compiler (its turns are constants once the frame's
// uniforms are folded in) or, when its turns depend on what the fragment
// reads, run with the turns the frame measured.
//
// Loops are numbered in the order their keyword appears in the text (an
// outer loop before the loops inside it); comments and preprocessor lines are
// skipped. A loop is "fixed" when its header is `for (int i = A; i < B; ++i)`
// (or <=, i++, --i, i-- with >, >=) with A and B integer literals.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct LoopInfo {
  bool fixed = false;
};
std::vector<LoopInfo> FindLoops(const std::string& text);

// The binding of the buffer that InstrumentLoops' counters live in.
constexpr int kLoopCounterBinding = 7;

// `text` with a counter around every loop that is not fixed: for loop k,
// fxLoopTrips[2k] gains the turns and fxLoopTrips[2k + 1] one for each time
// the loop is entered. The buffer is an array of uint at kLoopCounterBinding.
// A text without such loops comes back unchanged.
std::string InstrumentLoops(const std::string& text);

// What the counters of loop k said about one draw.
struct LoopTurns {
  uint64_t turns = 0, entries = 0;
  double Mean() const { return entries ? static_cast<double>(turns) / entries : 0.0; }
};

// `text` for counting a draw's work: every fixed loop marked to be unrolled,
// and every other loop k made a loop of turns[k] turns of the same body (its
// test left out; none when turns has no entry k), also unrolled. Needs
// GL_EXT_control_flow_attributes (the caller's #extension line).
std::string UnrollLoops(const std::string& text, const std::vector<long>& turns);

}  // namespace bench
