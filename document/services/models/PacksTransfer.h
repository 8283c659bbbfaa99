// One HTTP transfer of a model file into a file descriptor, resuming at an offset with a range
// request. libcurl does the HTTP; the decisions about answers are ours:
// - only http and https, also for every redirect;
// - a 200 answer to a resumed request starts the file again; a 206 is taken only when it answers
//   our range at our offset with the expected total; a 206 to a fresh request is refused;
// - the body may not grow beyond the expected size (checked as it arrives, so a chunked body
//   cannot run on);
// - a transfer that receives nothing for a minute on the injectable clock ends as a transfer
//   error, so a dead server cannot hold the download forever.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vd::files::Packs {

struct TransferRequest {
  std::string url;
  int fd = -1;           // the partial file, positioned at `offset`
  int64_t offset = 0;    // bytes already there
  std::string validator; // ETag or Last-Modified of the earlier answer, when resuming
  int64_t expected = 0;  // the file's whole size
};

struct TransferOutcome {
  enum Kind { complete, stopped, badAddress, refused, oversize, failed } kind = failed;
  int status = 0;           // for `refused`: the answer's code
  std::string description;  // for `failed`: what went wrong, as a sentence
  int64_t written = 0;      // the file's size now (the offset included)
  std::string validator;    // of the answer whose bytes were kept
};

// Whether the text is an http or https address with a host.
bool webAddress(const std::string& url);

// Runs the transfer on the calling thread. `progress` gets the file's bytes so far; `stop` is
// asked as the transfer goes and ends it when true.
TransferOutcome transfer(const TransferRequest& request, const std::function<void(int64_t)>& progress,
                         const std::function<bool()>& stop);

}  // namespace vd::files::Packs
