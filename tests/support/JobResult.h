// Waiting for a job of the built document program through its result route.
#pragma once

#include "common/Json.h"
#include "tests/support/Patience.h"

#include <chrono>
#include <string>

namespace vd::test {

// Asks `get` for "/result?t=<ticket>" until the answer says done or the patience has run out; the
// last answer. The limit only bounds a job that never ends; it measures nothing.
template <class Get>
Json awaitResult(Get&& get, const std::string& ticket) {
  Json answer;
  eventually([&] {
    answer = get("/result?t=" + ticket);
    return answer.value("done", false);
  }, std::chrono::milliseconds(10));
  return answer;
}

}  // namespace vd::test
