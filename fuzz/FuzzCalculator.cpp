// Runs calculator programs of arbitrary text: the tokens, the block structure and every operator
// must stay within the stack cap and the nesting limit, whatever the program.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/pdf/PSCalc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.size() > vd::files::PS::maxProgramBytes) return 0;
  vd::files::PS::Program program(text);
  for (double x : {0.0, 0.5, -1e300}) {
    std::vector<double> stack{x};
    vd::files::PS::run(program, stack);
    if (stack.size() > vd::files::PS::maxStack) __builtin_trap();
  }
  return 0;
}
