// One HTTP exchange with the companion on 127.0.0.1, through libcurl.
//
// The exchange blocks the calling thread (never call it on the main thread) for at most the
// call's limits. It speaks plain http only, through no proxy, follows no redirect and sends no
// "Expect: 100-continue". An answer larger than the call's byte limit is dropped whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vd::files {

struct CompanionCall {
  std::string method = "GET";  // sent as it stands (it must be an HTTP token)
  std::string url;
  std::vector<std::string> headers;  // complete "Name: value" lines
  std::optional<std::string> body;
  double connectSeconds = 2;
  // Longest the whole exchange may take.
  double totalSeconds = 3;
  // Longest the companion may stay silent once connected; nothing: only the total limit.
  std::optional<double> idleSeconds;
  int64_t maxAnswerBytes = 1 << 20;
};

struct CompanionAnswer {
  int status = 0;
  std::string body;
  std::optional<std::string> contentType;
};

// The companion's answer; nothing when it could not be reached, did not answer in time, or
// answered with more bytes than allowed.
std::optional<CompanionAnswer> exchange(const CompanionCall& call);

}  // namespace vd::files
