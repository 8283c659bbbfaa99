// How long a test waits for what it started (a program, the X server, the web engine, an answer
// behind them) before it gives up. It is one figure for every such wait, read by the machine
// with every core busy with other work: there a program's first window, which loads the window
// toolkit and the web engine, can take tens of seconds. A working test never waits this long;
// the limit only turns a hang into a failure that says what did not come.
#pragma once

#include <chrono>
#include <thread>

namespace vd::test {

inline constexpr std::chrono::seconds kPatience{60};

// Asks `done` every `every` until it holds or the patience runs out; whether it held.
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(every);
  }
}

}  // namespace vd::test
