/*
 * Turns the text of a calculator program into a flat list of operations and runs that list on a
 * stack of doubles. The Program constructor does the parsing once: it splits tokens, classifies
 * each as number or operator, and stores for every opening brace the place of its closing one. The
 * free function run then hands the list to a Machine, which works directly on the caller's stack,
 * so the inputs are what lies there at the start and the results what lies there at the end. Bad
 * input raises no error: unknown words do nothing and missing operands read 0, while a full stack
 * or too deep nesting stops the run.
 */
#include "document/pdf/PSCalc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string_view>
#include <utility>


namespace vd::files::PS {

// A new operator needs a code here, a row in the table of lookup and a case in Machine::step.
// Without the case it would do nothing, as step falls through its switch and reports success.
enum class Program::Code : uint8_t {
  ignored,  // unknown words, and "if", "ifelse" and "}" where they stand alone
  number,
  open,
  close,
  if_,
  ifelse,
  add, sub, mul, div, idiv, mod, neg, abs, ceiling, floor, round, truncate, cvr,
  sqrt, sin, cos, atan, exp, ln, log,
  eq, ne, gt, ge, lt, le, and_, or_, xor_, not_, true_, false_, bitshift,
  dup, exch, pop, copy, index, roll,
};

namespace {

using Code = Program::Code;

Code lookup(std::string_view word) {
  static constexpr std::pair<std::string_view, Code> table[] = {
      {"{", Code::open},        {"}", Code::close},       {"if", Code::if_},
      {"ifelse", Code::ifelse}, {"add", Code::add},       {"sub", Code::sub},
      {"mul", Code::mul},       {"div", Code::div},       {"idiv", Code::idiv},
      {"mod", Code::mod},       {"neg", Code::neg},       {"abs", Code::abs},
      {"ceiling", Code::ceiling}, {"floor", Code::floor}, {"round", Code::round},
      {"truncate", Code::truncate}, {"cvi", Code::truncate}, {"cvr", Code::cvr},
      {"sqrt", Code::sqrt},     {"sin", Code::sin},       {"cos", Code::cos},
      {"atan", Code::atan},     {"exp", Code::exp},       {"ln", Code::ln},
      {"log", Code::log},       {"eq", Code::eq},         {"ne", Code::ne},
      {"gt", Code::gt},         {"ge", Code::ge},         {"lt", Code::lt},
      {"le", Code::le},         {"and", Code::and_},      {"or", Code::or_},
      {"xor", Code::xor_},      {"not", Code::not_},      {"true", Code::true_},
      {"false", Code::false_},  {"bitshift", Code::bitshift}, {"dup", Code::dup},
      {"exch", Code::exch},     {"pop", Code::pop},       {"copy", Code::copy},
      {"index", Code::index},   {"roll", Code::roll},
  };
  // A linear search is enough, because words are looked up while parsing and not during
  // evaluation.
  for (const auto& [name, code] : table)
    if (name == word) return code;
  return Code::ignored;
}

// A token is a number when strtod in the POSIX locale reads all of it; that admits hexadecimal
// floats, "inf" and "nan" as PDF readers built on strtod do.
bool readNumber(const std::string& token, double* value) {
  // strtod skips leading white space, and the tokenizer does not split at vertical tabs or form
  // feeds, so such tokens are refused here.
  if (token.empty() || std::string_view(" \t\n\v\f\r").find(token[0]) != std::string_view::npos ||
      token[0] == '\0')
    return false;
  // In a process locale with a decimal comma, strtod would stop at the point of "0.5". The locale
  // object is made once and kept.
  static const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  char* end = nullptr;
  double v = strtod_l(token.c_str(), &end, posix);
  // Something left over means no number: "1.5x" stops at the x. The value is stored only on
  // success.
  if (end != token.c_str() + token.size()) return false;
  *value = v;
  return true;
}

// Integer operators take their operands truncated toward zero; NaN reads 0 and values beyond the
// signed 64-bit range take its ends, so no conversion is ever undefined.
int64_t toInt(double v) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (std::isnan(v)) return 0;
  // The comparisons differ because 2^63 itself does not fit into int64_t, while -2^63 does.
  if (v >= limit) return std::numeric_limits<int64_t>::max();
  if (v < -limit) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}

bool nonZero(double v) { return v != 0; }  // NaN counts as non-zero

constexpr double pi = 3.141592653589793;
double degrees(double radians) { return radians * 180 / pi; }
double radians(double degrees) { return degrees * pi / 180; }

class Machine {
 public:
  Machine(const Program& prog, std::vector<double>& stack) : ops_(prog.ops()), s_(stack) {}

  // Runs the tokens in [begin, end); false when the whole program must stop.
  bool exec(size_t begin, size_t end, int nesting) {
    // The position only moves forward and no operator jumps back, so a run executes each operation
    // at most once.
    size_t i = begin;
    while (i < end) {
      const Program::Op& op = ops_[i];
      if (op.code == Code::open) {
        // Traced for "{0 gt {1} {2} ifelse}" with input 5: without the outer braces the first
        // block opens at 2 and closes at 4, the second spans 5 to 7, and ifelse is at 8. The
        // comparison leaves 1, so the range from 3 up to 4 runs and pushes 1, and execution goes
        // on at 9, the end.
        size_t close = op.match;
        if (close + 1 >= end) return true;  // nothing after the block runs
        size_t next = close + 1;
        if (ops_[next].code == Code::open) {
          size_t close2 = ops_[next].match;
          // An unclosed second block has the list's size as its match, so the bounds are checked
          // before the operation after it is read.
          if (close2 < end && close2 + 1 < end && ops_[close2 + 1].code == Code::ifelse) {
            // An empty stack counts as false and selects the second block.
            bool cond = !s_.empty() && nonZero(pop());
            bool ok = cond ? block(i + 1, close, nesting) : block(next + 1, close2, nesting);
            if (!ok) return false;
            i = close2 + 2;
          } else {
            // The first block is dropped unrun and the second is looked at afresh, so in "{a} {b}
            // {c} ifelse" the choice is between b and c.
            i = next;
          }
        } else if (ops_[next].code == Code::if_) {
          if (!s_.empty() && nonZero(pop()) && !block(i + 1, close, nesting)) return false;
          i = next + 1;
        } else {
          i = next;
        }
        continue;
      }
      if (!step(op)) return false;
      ++i;
    }
    return true;
  }

 private:
  bool block(size_t begin, size_t end, int nesting) {
    // Each nested block is a recursive call of exec, so this limit bounds the native call stack
    // too.
    if (nesting >= maxNesting) return false;
    return exec(begin, end, nesting + 1);
  }

  double pop() {
    if (s_.empty()) return 0;
    double v = s_.back();
    s_.pop_back();
    return v;
  }

  bool push(double v) {
    if (s_.size() >= maxStack) return false;
    s_.push_back(v);
    return true;
  }

  bool step(const Program::Op& op) {
    switch (op.code) {
      case Code::ignored:
      case Code::open:
      case Code::close:
      case Code::if_:
      case Code::ifelse:
      case Code::cvr:
        return true;
      case Code::number:
        return push(op.value);
      // The top of the stack is the right operand, so b is popped first: "5 3 sub" gives 2.
      case Code::add: { double b = pop(), a = pop(); return push(a + b); }
      case Code::sub: { double b = pop(), a = pop(); return push(a - b); }
      case Code::mul: { double b = pop(), a = pop(); return push(a * b); }
      case Code::div: { double b = pop(), a = pop(); return push(b == 0 ? 0 : a / b); }
      case Code::idiv: {
        int64_t b = toInt(pop()), a = toInt(pop());
        if (b == 0) return push(0);
        // The one quotient beyond the 64-bit range is exact as a double.
        if (b == -1) return push(-double(a));
        return push(double(a / b));
      }
      case Code::mod: {
        int64_t b = toInt(pop()), a = toInt(pop());
        // The remainder by -1 is always 0, and computing it for the smallest int64_t would
        // overflow.
        return push(b == 0 || b == -1 ? 0 : double(a % b));
      }
      case Code::neg: return push(-pop());
      case Code::abs: return push(std::fabs(pop()));
      case Code::ceiling: return push(std::ceil(pop()));
      case Code::floor: return push(std::floor(pop()));
      case Code::round: {
        double a = pop();
        // The constant is the largest double below 0.5. Adding 0.5 itself would turn
        // 0.49999999999999994 into 1, while 2.5 still becomes 3 with this one.
        return push(std::trunc(a + std::copysign(0.49999999999999994, a)));
      }
      case Code::truncate: return push(std::trunc(pop()));
      case Code::sqrt: { double a = pop(); return push(a <= 0 ? 0 : std::sqrt(a)); }
      case Code::sin: return push(std::sin(radians(pop())));
      case Code::cos: return push(std::cos(radians(pop())));
      case Code::atan: {
        double den = pop(), num = pop();
        double a = degrees(std::atan2(num, den));
        // atan2 answers from -180 to 180 degrees; negative angles move up a full turn, so "-1 0
        // atan" gives 270.
        return push(a < 0 ? a + 360 : a);
      }
      case Code::exp: { double e = pop(), base = pop(); return push(std::pow(base, e)); }
      // The floor keeps zero and negative operands from giving minus infinity or NaN.
      case Code::ln: return push(std::log(std::max(pop(), 1e-12)));
      case Code::log: return push(std::log10(std::max(pop(), 1e-12)));
      case Code::eq: { double b = pop(), a = pop(); return push(a == b); }
      case Code::ne: { double b = pop(), a = pop(); return push(a != b); }
      case Code::gt: { double b = pop(), a = pop(); return push(a > b); }
      case Code::ge: { double b = pop(), a = pop(); return push(a >= b); }
      case Code::lt: { double b = pop(), a = pop(); return push(a < b); }
      case Code::le: { double b = pop(), a = pop(); return push(a <= b); }
      // These work on truth values, not bits: 6 and 3 give 1. Both operands are popped before &&
      // is applied, since its short circuit could otherwise leave one on the stack.
      case Code::and_: { bool b = nonZero(pop()), a = nonZero(pop()); return push(a && b); }
      case Code::or_: { bool b = nonZero(pop()), a = nonZero(pop()); return push(a || b); }
      case Code::xor_: { bool b = nonZero(pop()), a = nonZero(pop()); return push(a != b); }
      case Code::not_: return push(!nonZero(pop()));
      case Code::true_: return push(1);
      case Code::false_: return push(0);
      case Code::bitshift: {
        int64_t s = toInt(pop()), a = toInt(pop());
        // Shifting by 64 or more is undefined in C++, hence the separate answers. The left shift
        // goes through uint64_t so that bits pushed past the sign are simply lost.
        if (s >= 0) return push(s >= 64 ? 0 : double(int64_t(uint64_t(a) << s)));
        if (s <= -64) return push(a < 0 ? -1 : 0);
        return push(double(a >> -s));
      }
      case Code::dup: { double a = pop(); return push(a) && push(a); }
      case Code::exch: { double b = pop(), a = pop(); return push(b) && push(a); }
      case Code::pop: pop(); return true;
      case Code::copy: {
        int64_t n = toInt(pop());
        if (n < 1 || uint64_t(n) > s_.size()) return true;
        if (s_.size() + size_t(n) > maxStack) return false;
        s_.insert(s_.end(), s_.end() - n, s_.end());
        return true;
      }
      case Code::index: {
        int64_t n = toInt(pop());
        // Index 0 is the top once the index itself is popped: "7 8 9 1 index" pushes 8.
        if (n < 0 || uint64_t(n) >= s_.size()) return push(0);
        return push(s_[s_.size() - 1 - size_t(n)]);
      }
      case Code::roll: {
        int64_t j = toInt(pop()), n = toInt(pop());
        if (n < 1 || uint64_t(n) > s_.size()) return true;
        // Brings j into 0 to n-1, negative ones included. For "a b c 3 1 roll" the shift is 1 and
        // the result c a b; with j = -1 it is 2, giving b c a.
        int64_t shift = ((j % n) + n) % n;
        std::rotate(s_.end() - n, s_.end() - shift, s_.end());
        return true;
      }
    }
    return true;
  }

  const std::vector<Program::Op>& ops_;
  std::vector<double>& s_;
};

}  // namespace

Program::Program(std::string_view text) {
  auto add = [&](std::string_view token) {
    Op op{Code::ignored, 0, 0};
    // Only a whole number or operator counts, so a token that is no valid UTF-8 is ignored as
    // its replacement would be.
    if (readNumber(std::string(token), &op.value)) {
      op.code = Code::number;
    } else {
      op.code = lookup(token);
    }
    ops_.push_back(op);
  };
  size_t start = 0;
  // One step past the end reads as a space, which flushes the last token.
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ' ';
    bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (!space && c != '{' && c != '}') continue;
    if (i > start) add(text.substr(start, i - start));
    if (!space) add(text.substr(i, 1));
    start = i + 1;
  }
  // The outer braces must go: exec ends at a block with nothing after it, so a program still
  // wrapped in them would run nothing. This comes before the matching because matches are
  // positions in the final list.
  if (!ops_.empty() && ops_.front().code == Code::open) ops_.erase(ops_.begin());
  if (!ops_.empty() && ops_.back().code == Code::close) ops_.pop_back();
  std::vector<size_t> open;
  for (size_t i = 0; i < ops_.size(); ++i) {
    // An opening brace that is never closed keeps this value, which makes exec end its run there.
    ops_[i].match = ops_.size();
    if (ops_[i].code == Code::open) {
      open.push_back(i);
    } else if (ops_[i].code == Code::close && !open.empty()) {
      ops_[open.back()].match = i;
      open.pop_back();
    }
  }
}

void run(const Program& prog, std::vector<double>& stack) {
  // The success flag is dropped: a program stopped midway leaves the values it had reached on the
  // stack.
  Machine(prog, stack).exec(0, prog.size(), 0);
}

}  // namespace vd::files::PS
