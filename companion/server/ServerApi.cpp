// The JSON API under "/api/": one route table, answered on the server's workers.
#include "common/Base64.h"
#include "common/JsonLimits.h"
#include "common/MainQueue.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "companion/AppDelegate.h"
#include "companion/Idle.h"
#include "companion/Log.h"
#include "companion/UserDefaults.h"
#include "companion/layer/Overlay.h"
#include "companion/powerpoint/AddinCheck.h"
#include "companion/powerpoint/MacroReply.h"
#include "companion/powerpoint/PPT.h"
#include "companion/server/Server.h"
#include "companion/Settings.h"

namespace vd::companion {

namespace {

// Sent with status 200 on purpose: a caller learns of a failed action from "ok" being false, not
// from the HTTP status.
Server::Reply failure(std::string msg) { return Server::json(200, {{"ok", false}, {"msg", std::move(msg)}}); }

// A body that is not a JSON object counts as an empty one.
Json bodyObject(const Request& request) { return parseJsonObject(request.body).value_or(Json::object()); }

// The pointer leads into `object` and lasts no longer than it does. An absent key gives null,
// while a key holding a JSON null gives a pointer to that value, which the readers in Server turn
// into their fallback.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string queryValue(const Request& request, const std::string& name) {
  auto it = request.query.find(name);
  return it == request.query.end() ? std::string() : it->second;
}

// The layer's state is read on the main queue, so the calling worker waits here until the main
// thread has answered.
bool layerOpen() {
  return MainQueue::syncResult([] { return Overlay::shared().isOpen(); });
}

Server::Reply theme() {
  std::string reply = PPT::run(Macros::Theme.name, {}, Macros::Theme.timeout);
  MacroFields fields = fromMacro(reply);
  if (!fields.ok) {
    // A refused reply carries its message after the first "|": "ERR|No deck|7" gives "No deck".
    // Without a "|" there is no message to pass on, so a fixed one is sent.
    auto bar = reply.find('|');
    if (bar == std::string::npos) return failure("No theme colours.");
    return failure(split(std::string_view(reply).substr(bar + 1), '|').front());
  }
  Json colors = Json::array();
  for (auto& part : fields.parts)
    if (!part.empty()) colors.push_back(part);
  return Server::ok({{"colors", colors}});
}

Server::Reply read() {
  // Asked before the macro runs, so a known add-in problem is reported in its own words.
  if (auto problem = AddinCheck::problem()) return failure(*problem);
  std::string reply = PPT::run(Macros::Read.name, {}, Macros::Read.timeout);
  if (!startsWith(reply, "OK|")) return failure(replyError(reply));
  return Server::ok({{"items", Server::items(reply)}});
}

Server::Reply hide(const Json& body) {
  std::vector<std::string> refs;
  if (const Json* list = jsonArray(body, "refs"))
    for (const auto& ref : *list) {
      // Entries that are not text, or are empty, are passed over without failing the request.
      if (!ref.is_string() || ref.get_ref<const std::string&>().empty()) continue;
      const auto& text = ref.get_ref<const std::string&>();
      // The add-in takes the references joined with ",": one holding "," would read as several
      // and hide other shapes. Nothing is hidden then, so success never covers a dropped one.
      if (text.find(',') != std::string::npos)
        return failure("Cannot hide \"" + text + "\": a shape reference cannot contain \",\".");
      refs.push_back(text);
    }
  // With nothing left to hide the request succeeds without a call to PowerPoint; a body with no
  // "refs" array ends here too.
  if (refs.empty()) return Server::ok(Json::object());
  std::string reply = PPT::run(Macros::Hide.name, {join(refs, ",")}, Macros::Hide.timeout);
  if (startsWith(reply, "OK")) return Server::ok(Json::object());
  return failure(replyError(reply));
}

Server::Reply closeLayer() {
  // The close is meant for the layer open now: one opened while the add-in unhides stays.
  const uint64_t opening = MainQueue::syncResult([] { return Overlay::shared().opening; });
  // The macro's reply is not looked at: the layer is closed whether or not the add-in could unhide
  // the shapes.
  PPT::run(Macros::Unhide.name, {}, Macros::Unhide.timeout);
  // Queued, so the answer does not wait for the close. The number is compared on the main thread
  // when the block runs: if 4 was read above and it is 5 by then, nothing is closed.
  MainQueue::async([opening] {
    if (Overlay::shared().opening == opening) Overlay::shared().close(true);
  });
  return Server::ok(Json::object());
}

Server::Reply nudge(const Json& body) {
  // The record is replaced as a whole: a missing or unreadable coordinate is stored as 0, so a
  // body with just "x" also sets "y" to 0.
  Json record = {{"x", Server::doubleValue(member(body, "x")).value_or(0)},
                 {"y", Server::doubleValue(member(body, "y")).value_or(0)}};
  if (!userDefaults().set("nudge", record)) {
    log("The nudge could not be saved.");
    return failure("The nudge could not be saved.");
  }
  return Server::ok(Json::object());
}

Server::Reply testOpen(const Json& body) {
  std::string url = Server::stringValue(member(body, "url"), "");
  // The handler is looked up when the block runs on the main thread; the request succeeds even if
  // none is set.
  MainQueue::async([url = std::move(url)] {
    if (AppDelegate::link) AppDelegate::link(url);
  });
  return Server::ok(Json::object());
}

}  // namespace

// Paths are matched exactly and per method. A known path asked with the wrong method, such as GET
// on "/api/insert", falls through to the 404 at the end.
Server::Reply Server::api(const Request& request) {
  const std::string& method = request.method;
  const std::string& path = request.path;
  // Every body the routes take is JSON: one nested too deep or holding too many values is
  // refused before any route reads it.
  if (!jsonWithinLimits(request.body)) return json(400, {{"ok", false}, {"msg", "Bad request."}});
  if (method == "GET") {
    if (path == "/api/ping") {
      if (auto from = request.query.find("from"); from != request.query.end() && from->second == "pane")
        Idle::paneHeard();
      return ok({{"app", AddinCheck::mine()}});
    }
    if (path == "/api/slide") return slide(request);
    if (path == "/api/slide.png") {
      std::optional<std::string> png;
      {
        // The picture is copied under the lock and sent from the copy, so a slide request on
        // another worker can replace png_ meanwhile. It is the one kept by the last successful
        // "/api/slide"; before that there is none.
        std::lock_guard lock(lock_);
        png = png_;
      }
      if (!png) return json(404, {{"ok", false}, {"msg", "No slide picture yet."}});
      return {200, "image/png", std::move(*png)};
    }
    if (path == "/api/theme") return theme();
    if (path == "/api/read") return read();
    if (path == "/api/pending") return ok({{"items", pending()}});
    // Only ever answered on the main thread or once it has caught up (answeredOn).
    if (path == "/api/state") return ok({{"open", Overlay::shared().isOpen()}});
  } else if (method == "POST") {
    if (path == "/api/window") {
      MainQueue::async([] {
        if (AppDelegate::showDrawWindow) AppDelegate::showDrawWindow();
      });
      return ok(Json::object());
    }
    // insert() builds the complete body, "ok" included, so it is wrapped as it stands.
    if (path == "/api/insert") return json(200, insert(bodyObject(request)));
    if (path == "/api/hide") return hide(bodyObject(request));
    if (path == "/api/overlay/close") return closeLayer();
    if (path == "/api/overlay/nudge") return nudge(bodyObject(request));
    if (path == "/api/cmd") return command(request);
    // Outside testing the condition fails and the path is answered like any unknown one.
    if (path == "/api/test/open" && settings().TESTING) return testOpen(bodyObject(request));
  }
  return json(404, {{"ok", false}, {"msg", "Unknown request: " + method + " " + path}});
}

Server::Reply Server::slide(const Request& request) {
  std::string px = queryValue(request, "px");
  if (px.empty()) px = "1600";
  std::string reply = PPT::run(Macros::Slide.name, {px}, Macros::Slide.timeout);
  MacroFields fields = fromMacro(reply);
  if (!fields.ok) return failure(replyError(reply));
  // The parts are index, width, height and the picture in Base64; parts[3] is read below, so fewer
  // than four must stop here.
  if (fields.parts.size() < 4) return failure("PowerPoint sent no slide picture.");
  // Characters outside the alphabet are skipped.
  std::string alphabet;
  for (char c : fields.parts[3])
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=')
      alphabet += c;
  auto png = base64Decode(alphabet);
  // On this and the earlier failures png_ keeps its previous picture.
  if (!png || png->empty()) return failure("PowerPoint sent no slide picture.");
  {
    std::lock_guard lock(lock_);
    png_ = std::move(*png);
  }
  // Wrapped as JSON text so that doubleValue can read them, decimal comma included: "720,5"
  // becomes 720.5.
  Json w = fields.parts[1], h = fields.parts[2];
  return ok({{"index", parseInt(fields.parts[0]).value_or(0)},
             {"w", doubleValue(&w).value_or(960)},
             {"h", doubleValue(&h).value_or(540)}});
}

Server::Reply Server::command(const Request& request) {
  // The page gets the body's keys in the order they were sent.
  auto body = parseOrderedJsonObject(request.body);
  // "op" has to be present and be text; the command is otherwise passed on without a look at its
  // meaning.
  if (!body || !body->contains("op") || !(*body)["op"].is_string())
    return json(400, {{"ok", false}, {"handled", false}, {"msg", "Bad command."}});
  std::string text = dumpOrderedJson(*body);
  // With no layer open the command is not sent, and the page is told at once that it was not
  // handled.
  if (!layerOpen()) return ok({{"handled", false}});
  auto answer = Overlay::shared().command(text, 3.0);
  if (!answer) return ok({{"handled", false}, {"msg", "The drawing layer did not answer."}});
  // An answer that is not a JSON object is passed on as the message: done becomes {"msg": "done"},
  // and the next line adds "handled" as false.
  Json out = parseJsonObject(*answer).value_or(Json{{"msg", *answer}});
  if (!out.contains("handled")) out["handled"] = false;
  return ok(std::move(out));
}

// Hands out a copy, so the caller needs no lock; reading does not empty the list.
Json Server::pending() const {
  std::lock_guard lock(lock_);
  return pending_;
}

void Server::setPending(Json items) {
  std::lock_guard lock(lock_);
  pending_ = std::move(items);
}

// Appends in the given order and keeps duplicates; the lock spans the whole loop, so a reader
// never sees half of the items.
void Server::addPending(const Json& items) {
  std::lock_guard lock(lock_);
  for (const auto& item : items) pending_.push_back(item);
}

}  // namespace vd::companion
