// A web view: one page in a window, with the page's messages to the program and the program's
// scripts into the page.
//
// On Linux the GTK host runs WebKitGTK 4.1: the page runs in WebKit's own web process (a
// separate program that may end by itself: see processTerminated), in an ephemeral store, so
// nothing of a page is cached on disk. The headless host records what was asked and loads
// nothing. Main thread only; every callback arrives on the main thread.
#pragma once

#include "common/Json.h"

#include <functional>
#include <string>

namespace vd::platform {

// What evaluate() answers: the script's completion value, or the error that stopped it.
struct ScriptAnswer {
  bool ok = false;
  Json value;         // when ok: the value, read as a message body is (see ScriptMessageHandler)
  std::string error;  // when not ok
};

// A navigation about to happen (before any byte is fetched) or a main-frame response about to
// be shown.
struct Navigation {
  enum class Kind { action, newWindow, response };
  Kind kind = Kind::action;
  std::string url;
  bool mainFrame = true;
  bool userGesture = false;  // actions: a click or key started it
  std::string mimeType;      // responses
  int httpStatus = 0;        // responses: the HTTP status (0 for other schemes)
};

enum class NavigationPolicy { allow, ignore };

// The clipboard commands of the page's focused element, as the keyboard would give them: the
// page sees its cut, copy and paste events.
enum class EditingCommand { cut, copy, paste };

// A message body is the JavaScript value read field by field (objects, arrays, strings, numbers,
// booleans; null and undefined become null), never through its JSON text, so NaN and Infinity
// stay numbers. Values nested deeper than 64 levels, functions and symbols read as null.
using ScriptMessageHandler = std::function<void(const Json& body)>;

// What the view tells its owner; any of them may be left empty.
struct WebViewEvents {
  // The page's web process ended (crashed or was killed); the view stays, empty, until a load or
  // a reload brings a page back.
  std::function<void()> processTerminated;
  // A load failed: the address and the reason. Loads the program stopped itself (a stop, a
  // newer load, a navigation or response its policy ignored) are not failures.
  std::function<void(const std::string& url, const std::string& error)> loadFailed;
  // Asked before every navigation and main-frame response; empty allows everything.
  std::function<NavigationPolicy(const Navigation&)> decidePolicy;
};

class WebView {
 public:
  virtual ~WebView() = default;

  // Loads `url`. A load that has not finished after `timeoutSeconds` is stopped and reported
  // as failed.
  virtual void load(const std::string& url, double timeoutSeconds = 60) = 0;
  // Loads the current page again. After the view's web process ended, a load or reload brings
  // the page back in the web process the program's other pages share (or in a new one that the
  // pages brought back after it share), a moment later.
  virtual void reload() = 0;
  virtual void stopLoading() = 0;
  // The address of the current page (empty before any load).
  virtual std::string url() const = 0;

  // Replaces the events; WebViewEvents{} clears them.
  virtual void setEvents(WebViewEvents events) = 0;
  // Pages post to `name` with window.webkit.messageHandlers[name].postMessage(value).
  virtual void addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) = 0;
  // Runs `script` in the page; `done` gets its answer (also when the view is gone first: then
  // as an error).
  virtual void evaluate(const std::string& script, std::function<void(ScriptAnswer)> done) = 0;
  // Runs a clipboard command in the page; nothing when the page has nothing to act on.
  virtual void runEditingCommand(EditingCommand command) = 0;
};

}  // namespace vd::platform
