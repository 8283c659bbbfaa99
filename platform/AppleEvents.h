// Sending an Apple event to another application and reading its reply: the way the companion
// runs an add-in macro inside PowerPoint.
//
// The event and its reply are plain records keyed by four-character codes (as numbers), holding
// text, 32-bit integers or lists of texts; that is all a macro call needs. What the sender
// promises: send() blocks until the reply arrives, the time-out passes or sending fails, and a
// failure comes back as an error code with the system's message, never as an exception.
//
// On Linux there is no Apple event manager and no PowerPoint: AbsentAppleEvents answers every
// event with the "application not running" error (-600).
#pragma once

#include "common/Clock.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vd::platform {

// One parameter value of an event or reply.
using Descriptor = std::variant<std::string, int32_t, std::vector<std::string>>;

struct AppleEvent {
  uint32_t eventClass = 0;
  uint32_t eventID = 0;
  std::string targetBundleID;
  std::map<uint32_t, Descriptor> params;
  Clock::Duration timeout{};
};

struct AppleEventReply {
  std::map<uint32_t, Descriptor> params;

  // The parameter as text or as an integer; nothing when it is absent or of another kind.
  std::optional<std::string> text(uint32_t key) const;
  std::optional<int32_t> integer(uint32_t key) const;
};

struct AppleEventError {
  int32_t code = 0;
  std::string message;
};

using AppleEventResult = std::variant<AppleEventReply, AppleEventError>;

class AppleEventSender {
 public:
  virtual ~AppleEventSender() = default;
  // Sends the event, waits for the reply (the target may interact with the user) for at most
  // the event's time-out. Callable from any thread but the main one.
  virtual AppleEventResult send(const AppleEvent& event) = 0;
};

class AbsentAppleEvents final : public AppleEventSender {
 public:
  AppleEventResult send(const AppleEvent& event) override;
};

}  // namespace vd::platform
