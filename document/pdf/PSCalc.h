// The PostScript calculator of type 4 PDF functions.
//
// A program is a flat list of tokens: numbers, operators, and blocks in braces that run only
// through "if" and "ifelse". There are no loops, so a run costs at most one pass over the tokens
// per nesting level. The calculator never fails: a pop from an empty stack reads 0, unknown tokens
// are ignored, and the two bounds below stop a hostile program where it stands, leaving the stack
// as it was at that moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files::PS {

// A push that would take the stack beyond this many entries stops the program, as a stack
// overflow does in PDF readers ("copy" could otherwise double the stack with each token).
inline constexpr size_t maxStack = 100;

// Blocks nested deeper than this stop the program instead of running.
inline constexpr int maxNesting = 64;

// A program text longer than this is no calculator function; real ones take a few hundred bytes.
inline constexpr size_t maxProgramBytes = 256 * 1024;

// A program read once: numbers parsed, operators looked up and braces matched, so that a
// function evaluated many times does not read its text again.
class Program {
 public:
  // The program of a text as it stands in a type 4 function stream, tokenised as it is read:
  // braces stand alone, other tokens are cut at runs of space, tab, CR and LF, and the outer
  // braces are removed. The caller bounds the text's size.
  explicit Program(std::string_view text);

  size_t size() const { return ops_.size(); }

  enum class Code : uint8_t;
  struct Op {
    Code code;
    double value;  // the number of a number token
    size_t match;  // for "{": the index of its "}", or the program's size when there is none
  };
  const std::vector<Op>& ops() const { return ops_; }

 private:
  std::vector<Op> ops_;
};

// Runs the program on the stack (deepest entry first).
void run(const Program& prog, std::vector<double>& stack);

}  // namespace vd::files::PS
