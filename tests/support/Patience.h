// How long a test waits for what it started (a program, the X server, the web engine, an answer
// behind them) before it gives up. It is one figure for every such wait, read by the machine
// with every core busy with other work: there a program's first window, which loads the window
// toolkit and the web engine, can take tens of seconds. A working test never waits this long;
// the limit only turns a hang into a failure that says what did not come.
#pragma once

#include <chrono>

namespace vd::test {

inline constexpr std::chrono::seconds kPatience{60};

}  // namespace vd::test
