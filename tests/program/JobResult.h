// Waiting for a job of the built document program through its result route.
#pragma once

#include "common/Json.h"
#include "tests/support/Patience.h"

#include <chrono>
#include <string>
#include <thread>

namespace vd::test {

// Asks `get` for "/result?t=<ticket>" until the answer says done or a minute has passed; the last
// answer. The minute only bounds a job that never ends; it measures nothing.
template <class Get>
Json awaitResult(Get&& get, const std::string& ticket) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    Json answer = get("/result?t=" + ticket);
    if (answer.value("done", false) || std::chrono::steady_clock::now() > deadline) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace vd::test
