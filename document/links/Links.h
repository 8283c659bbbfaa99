// The program's links and the files it is given at start.
//
// On Linux both arrive as command-line arguments: a link ("<scheme>://open", "…://vector",
// "…://trace?slide=…&shape=…"; the scheme is not looked at) or a file (a path, or a file:// URL as
// file managers pass it). The first start of the program takes them itself; a later start hands
// them to the running one over the per-user link socket (common/LinkSocket.h) and ends. Both go
// through one text form: a link as it stands, a file as the file:// URL of its resolved path, and
// the empty text for a start without arguments (the user opening the program again).
//
// routeLink is pure; handOverText looks the file up; receive runs on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vd::files {

struct LinkAction {
  enum class Kind {
    none,        // not a link, or a host the program does not know
    openPanel,   // "open": the open panel for any drawing
    vector,      // "vector": a new AI Vector window
    trace,       // "trace" with a slide and a shape: copy that picture from the slide
    tracePanel,  // "trace" without both: the open panel for a picture
  };
  Kind kind = Kind::none;
  std::string slide;
  std::string shape;
  bool operator==(const LinkAction&) const = default;
};

// What a link asks for. Hosts compare without case; a query name given twice counts once, with
// its first value; a name without a value counts as the empty text.
LinkAction routeLink(std::string_view link);

// The text a start hands over for one of its arguments: a link unchanged, a file as the file://
// URL of the path the system resolves for it (a relative path counts from `cwd`).
std::string handOverText(std::string_view argument, const std::filesystem::path& cwd);

// What the program does with what arrives. Empty members do nothing.
struct Arrivals {
  std::function<void(bool images)> pickAndOpen;
  std::function<void()> newVector;
  std::function<void(const std::string& slide, const std::string& shape)> trace;
  // `done` runs once the file is open or has failed to open.
  std::function<void(const std::filesystem::path& file, std::function<void()> done)> openFile;
  std::function<void()> reopen;
};

// Main thread: does what routeLink says of `link`: "vector" and a full "trace" at once, the
// panels later on the main thread; anything else nothing.
void followLink(std::string_view link, const Arrivals& arrivals);

// Main thread: one handed-over text. The empty text reopens; a file URL opens its file; anything
// else is a link. `done`, when given, runs once what the text asked for is done (a file: opened
// or failed), so that texts can be taken one after another.
void receive(std::string_view text, const Arrivals& arrivals, std::function<void()> done = nullptr);

}  // namespace vd::files
