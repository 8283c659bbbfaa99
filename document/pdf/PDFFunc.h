// PDF functions: one input number in, one or more output numbers out.
//
// Colour spaces use them as tint transforms and shadings as their colour ramp. A function is
// parsed once from a PDF object and then only read; copies share one immutable value, so a colour
// space that holds a function costs nothing to copy with the graphics state. Nothing here fails
// loudly: a function that cannot be used is absent, missing entries take defaults, and
// evaluation always answers (possibly with fewer outputs than the caller wants).
//
// Every function takes exactly one input; outputs are never clipped to "Range", and sampled
// functions always interpolate linearly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "document/pdf/PSCalc.h"

namespace vd::files {

class PdfObject;
struct ScanBudget;

class PDFFunc {
 public:
  // FunctionType 2.
  struct Exponential {
    std::vector<double> c0{0.0};
    std::vector<double> c1{1.0};
    double n = 1.0;
    std::vector<double> domain;
  };
  // FunctionType 3: one member function per sub-domain between the bounds.
  struct Stitching {
    std::vector<PDFFunc> fns;
    std::vector<double> bounds, encode, domain;
  };
  // FunctionType 0, addressed as if it had one input.
  struct Sampled {
    int64_t size = 1;  // sample points along the input, at least 1
    int bps = 8;       // bits per sample, 1 to 32
    int64_t nOut = 1;  // outputs per sample point, at least 1
    std::string samples;
    std::vector<double> encode, decode, domain;
  };
  // FunctionType 4.
  struct PostScript {
    std::shared_ptr<const PS::Program> prog;
    int64_t nOut = 1;
    std::vector<double> domain;

    // Runs the program on the stack (no domain clamping) and gives its top nOut entries, or
    // all of them when there are fewer.
    std::vector<double> run(std::vector<double> stack) const;
  };
  // An array of functions: one output from each.
  struct List {
    std::vector<PDFFunc> fns;
  };
  using Value = std::variant<Exponential, Stitching, Sampled, PostScript, List>;

  explicit PDFFunc(Value value);

  // Parses a function object: a function dictionary or stream, or an array of them. None when
  // nothing usable is there. Stream data are charged to the page's byte budget, and the array
  // elements read to its operations; an indirect function is read once a page and kept in the
  // budget. A calculator program longer than PS::maxProgramBytes is unusable. Functions nest
  // at most `maxNesting` deep (a function that contains itself ends there), and the tree of one
  // parse holds at most `maxFunctions` of them, a shared one counted at each use, so evaluation
  // stays cheap.
  static std::optional<PDFFunc> from(const PdfObject& object, ScanBudget& budget);
  static constexpr int maxNesting = 8;
  static constexpr int maxFunctions = 4096;

  const Value& value() const { return node_->value; }

  // The work of one evaluation, in operations of a page's budget: one per function, plus its
  // outputs, bounds or program tokens, with the members of lists and stitching functions.
  int64_t weight() const { return node_->weight; }

  // The outputs at x. Never fails; may give fewer values than the caller needs.
  std::vector<double> eval(double x) const;

 private:
  struct Node {
    Value value;
    int64_t weight;
  };
  std::shared_ptr<const Node> node_;
};

}  // namespace vd::files
