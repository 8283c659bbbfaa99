#include "common/Base64.h"
#include "common/JsonLimits.h"
#include "common/JsonMember.h"
#include "common/MainQueue.h"
#include "common/Numbers.h"
#include "common/PathField.h"
#include "common/Text.h"
#include "common/Url.h"
#include "document/base/Application.h"
#include "document/base/Edition.h"
#include "document/base/Settings.h"
#include "document/bridge/Bridge.h"
#include "document/bridge/Front.h"
#include "document/dialogs/Dialogs.h"
#include "document/dialogs/Recent.h"
#include "document/server/Server.h"
#include "document/server/StaticWeb.h"
#include "document/server/WebPlaceholder.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/Drawer.h"
#include "document/services/fonts/Fonts.h"
#include "document/services/models/Packs.h"
#include "document/translate/Translate.h"
#include "document/windows/DocWindows.h"

#include <algorithm>
#include <vector>

namespace vd::files {

namespace {

using Origin = std::optional<std::string>;
// A route's answer; nothing when the route declines the request (it then counts as no match).
using Answer = std::function<std::optional<std::string>(const Server::Request&, const Origin&)>;

struct Route {
  std::string method;
  std::string path;
  Answer answer;
};

Json failure(const std::string& message) { return {{"ok", false}, {"msg", message}}; }
Json ticketAnswer(const std::string& ticket) { return {{"ok", true}, {"ticket", ticket}}; }

// Only requests addressed to this server by its loopback name pass: a page of another site whose
// name a resolver points at 127.0.0.1 sends its own name in Host.
bool hostAllowed(const Server::Request& request) {
  std::string port = formatInt(settings().PORT);
  std::string host = lowerASCII(request.header("host").value_or(""));
  return host == "127.0.0.1:" + port || host == "localhost:" + port;
}

std::vector<std::string> strings(const Json* array) {
  std::vector<std::string> out;
  if (!array) return out;
  for (const auto& item : *array) {
    if (!item.is_string()) return {};
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::string onlyLettersAndDigits(std::string_view text) {
  std::string out;
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

// The body of a request that carries a file as base64 under `key`, and the file's bytes (nothing
// when the text is not base64). The base64 is read where it lies in the request's own bytes, not
// copied into the parsed body; a text written with escapes is parsed and then decoded in its own
// place. Either way the request and the decoded bytes are all that is held at the end.
struct FileBody {
  Json body;
  std::optional<std::string> bytes;
};

FileBody fileBody(const Server::Request& request, std::string_view key) {
  if (auto split = splitStringMember(request.body, key)) {
    // A body that is not a JSON object reads as an empty one, as Request::json gives it.
    auto rest = parseJsonObject(split->rest);
    if (!rest) return {Json::object(), std::string()};
    return {std::move(*rest), base64Decode(split->value)};
  }
  Json body = request.json();
  std::string text = takeJsonString(body, key).value_or("");
  if (!base64DecodeInPlace(text)) return {std::move(body), std::nullopt};
  return {std::move(body), std::move(text)};
}

std::string saveAnswer(const Server::Request& request, const Origin& origin) {
  auto [body, data] = fileBody(request, "data");
  std::string name = replaceAll(jsonString(body, "name").value_or("Drawing"), "/", "-");
  std::string ext = onlyLettersAndDigits(lowerASCII(jsonString(body, "ext").value_or("svg")));
  if (ext.empty() || !data) return Server::reply(200, failure("Nothing to save."), origin);
  std::string t = Dialogs::shared().saveFile(name, ext, std::move(*data), jsonString(body, "prompt").value_or(""),
                                             pathIn(body, "path"), pathIn(body, "folder"));
  return Server::reply(200, ticketAnswer(t), origin);
}

std::string openAnswer(const Server::Request& request, const Origin& origin) {
  Json body = request.json();
  std::string t = Dialogs::shared().openFile(strings(jsonArray(body, "kinds")),
                                             jsonString(body, "prompt").value_or(""),
                                             jsonBool(body, "window").value_or(false));
  return Server::reply(200, ticketAnswer(t), origin);
}

// POST /ai/upscale and /ai/cutout: a base64 picture under "png" starts the job.
Answer pictureJob(void (*start)(std::string, std::string)) {
  return [start](const Server::Request& request, const Origin& origin) -> std::optional<std::string> {
    auto png = fileBody(request, "png").bytes;
    if (!png) return Server::reply(200, failure("No picture."), origin);
    std::string t = Dialogs::shared().ticket();
    start(std::move(*png), t);
    return Server::reply(200, ticketAnswer(t), origin);
  };
}

// POST /ai/get and /ai/get/stop exist only where the edition downloads models; elsewhere they
// decline, so the request gets the unknown-request answer and starts nothing.
std::optional<std::string> getAnswer(const Server::Request& request, const Origin& origin) {
  if (!edition().modelDownloads) return std::nullopt;
  std::string pack = jsonString(request.json(), "pack").value_or("");
  if (pack != "upscale" && pack != "draw") return Server::reply(200, failure("Unknown model."), origin);
  std::string t = Dialogs::shared().ticket();
  Packs::get(pack, t);
  return Server::reply(200, ticketAnswer(t), origin);
}

// GET /font/<PostScript name>: the rest of the path is decoded once more and must name an
// installed face exactly; it is never used as a path. The file is sent from its descriptor as the
// client reads it (Fonts::file), so clients that stop reading hold no copies of it.
WireAnswer fontFileAnswer(const Server::Request& request, const Origin& origin) {
  std::string name = percentDecode(std::string_view(request.path).substr(6)).value_or("");
  std::optional<Fonts::File> font;
  if (!name.empty() && name.find('\0') == std::string::npos) font = Fonts::file(name);
  if (!font) return {StaticWeb::raw(404, "text/plain", "no such font"), {}, {}};
  const uint64_t size = font->disk ? font->disk->size() : font->bytes.size();
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: ";
  head += font->cff ? "font/otf" : "font/ttf";
  head += "\r\nContent-Length: " + formatInt(int64_t(size)) + "\r\nCache-Control: max-age=3600\r\n";
  if (origin && settings().ORIGINS.count(*origin)) head += "Access-Control-Allow-Origin: " + *origin + "\r\nVary: Origin\r\n";
  head += "Connection: close\r\n\r\n";
  return {std::move(head), std::move(font->bytes), std::move(font->disk)};
}

std::string outlineAnswer(const Server::Request& request, const Origin& origin) {
  Json body = request.json();
  Json items = Json::array();
  const Json* given = jsonArray(body, "items");
  bool allObjects = given && std::all_of(given->begin(), given->end(), [](const Json& i) { return i.is_object(); });
  if (allObjects) {
    Fonts::OutlineBudget budget;  // one for the whole request
    for (const auto& item : *given) items.push_back(Fonts::outline(item, budget));
  }
  return Server::reply(200, {{"ok", true}, {"items", std::move(items)}}, origin);
}

// The number under `key`, or `fallback` when it is missing or not a number (true and false count
// as 1 and 0); always within 1 to 16000.
double num(const Json& body, const std::string& key, double fallback) {
  double value = fallback;
  auto it = body.find(key);
  if (it != body.end() && it->is_number()) value = it->get<double>();
  else if (it != body.end() && it->is_boolean()) value = it->get<bool>() ? 1 : 0;
  return std::clamp(value, 1.0, 16000.0);
}

std::optional<std::string> testDocsAnswer(const Server::Request&, const Origin& origin) {
  if (!settings().TEST_PICK && !settings().noWindow()) return std::nullopt;
  return Server::reply(200, {{"ok", true}, {"docs", DocWindows::shared().testDocs()}}, origin);
}

std::string newAnswer(const Server::Request& request, const Origin& origin) {
  Json body = request.json();
  DocWindows::shared().newDoc(num(body, "w", 960), num(body, "h", 540), jsonString(body, "name"));
  return Server::reply(200, {{"ok", true}}, origin);
}

std::string openRecentAnswer(const Server::Request& request, const Origin& origin) {
  Json asked = request.json();
  auto path = MainQueue::syncResult([&] { return Recent::find(asked); });
  if (!path) return Server::reply(200, failure("That file is no longer there."), origin);
  MainQueue::async([path = std::move(*path)] { DocWindows::shared().open(path, false, std::nullopt, nullptr); });
  return Server::reply(200, {{"ok", true}}, origin);
}

std::string docAnswer(const Server::Request& request, const Origin& origin) {
  auto id = request.query.find("id");
  auto record = DocWindows::shared().doc(id == request.query.end() ? "" : id->second);
  if (!record) return Server::reply(200, failure("This drawing is no longer open."), origin);
  return Server::reply(200, *record, origin);
}

// A page's request to the companion. Fetches that the browser marks as coming from another
// site (even a plain image tag, which sends no Origin) are refused here, as the companion does.
std::string bridgeAnswer(const Server::Request& request) {
  if (auto site = request.header("sec-fetch-site"); site && *site != "same-origin")
    return Server::reply(403, failure("not allowed"), std::nullopt);
  auto answer = Bridge::forward(request);
  return StaticWeb::raw(answer.status, answer.type, answer.body);
}

// POST /tracepick and /openpick: the open panel of the menu command, answered at once.
Answer pickAnswer(bool images) {
  return [images](const Server::Request&, const Origin& origin) -> std::optional<std::string> {
    pickAndOpen(images);
    return Server::reply(200, {{"ok", true}}, origin);
  };
}

std::string translateAnswer(const Server::Request& request, const Origin& origin) {
  std::string text = jsonString(request.json(), "text").value_or("");
  if (text.empty()) return Server::reply(200, failure("No words."), origin);
  std::string t = Dialogs::shared().ticket();
  Tr::english(std::move(text), t);
  return Server::reply(200, ticketAnswer(t), origin);
}

// In matching order.
const std::vector<Route>& routes() {
  static const auto* table = new std::vector<Route>{
      {"GET", "/testdocs", testDocsAnswer},
      {"GET", "/fonts",
       [](const Server::Request&, const Origin& origin) {
         return Server::reply(200, {{"ok", true}, {"families", Fonts::list()}}, origin);
       }},
      {"POST", "/shape",
       [](const Server::Request& request, const Origin& origin) {
         return Server::replyText(200, Fonts::shape(request.json(), edition().shapingExtras), origin);
       }},
      {"POST", "/outline", outlineAnswer},
      {"GET", "/korvel",
       [](const Server::Request&, const Origin& origin) {
         return Server::reply(200, {{"ok", true}, {"korvel", settings().KORVEL},
                                    {"powerpoint", Bridge::powerPointInstalled()}, {"version", settings().VERSION}},
                              origin);
       }},
      {"POST", "/new", newAnswer},
      {"GET", "/recent",
       [](const Server::Request&, const Origin& origin) {
         return Server::reply(200, {{"ok", true}, {"files", MainQueue::syncResult([] { return Recent::list(); })}},
                              origin);
       }},
      {"POST", "/openrecent", openRecentAnswer},
      {"POST", "/vector",
       [](const Server::Request&, const Origin& origin) {
         DocWindows::shared().newVector();
         return Server::reply(200, {{"ok", true}}, origin);
       }},
      {"POST", "/tracepick", pickAnswer(true)},
      {"POST", "/openpick", pickAnswer(false)},
      {"GET", "/ping",
       [](const Server::Request&, const Origin& origin) {
         return Server::reply(200, {{"ok", true}, {"version", settings().VERSION}}, origin);
       }},
      {"POST", "/open", openAnswer},
      {"GET", "/doc", docAnswer},
      {"POST", "/save", saveAnswer},
      {"GET", "/ai/status",
       [](const Server::Request&, const Origin& origin) { return Server::reply(200, AI::status(), origin); }},
      {"POST", "/ai/upscale", pictureJob(AI::upscale)},
      {"POST", "/ai/cutout", pictureJob(AI::cutout)},
      {"POST", "/ai/get", getAnswer},
      {"POST", "/ai/get/stop",
       [](const Server::Request&, const Origin& origin) -> std::optional<std::string> {
         if (!edition().modelDownloads) return std::nullopt;
         Packs::stop();
         return Server::reply(200, {{"ok", true}}, origin);
       }},
      {"POST", "/ai/draw",
       [](const Server::Request& request, const Origin& origin) {
         std::string t = Dialogs::shared().ticket();
         Drawer::shared().draw(request.json(), t);
         return Server::reply(200, ticketAnswer(t), origin);
       }},
      {"POST", "/ai/cancel",
       [](const Server::Request& request, const Origin& origin) {
         Drawer::shared().cancel(jsonString(request.json(), "ticket").value_or(""));
         return Server::reply(200, {{"ok", true}}, origin);
       }},
      {"POST", "/ai/translate", translateAnswer},
      {"POST", "/front",
       [](const Server::Request&, const Origin& origin) {
         MainQueue::async([] { Front::powerPoint(); });
         return Server::reply(200, {{"ok", true}}, origin);
       }},
      {"GET", "/result",
       [](const Server::Request& request, const Origin& origin) {
         auto t = request.query.find("t");
         return Server::reply(200, Dialogs::shared().result(t == request.query.end() ? "" : t->second), origin);
       }},
  };
  return *table;
}

}  // namespace

namespace {

// The answer every route shares: a request from elsewhere is refused, a preflight answered, and
// a body no route could read refused; nothing when the request goes on to its route.
std::optional<std::string> admission(const Server::Request& request, const Origin& origin) {
  if (!hostAllowed(request) || (origin && !settings().ORIGINS.count(*origin)))
    return Server::reply(403, failure("not allowed"), std::nullopt);
  if (request.method == "OPTIONS") return Server::reply(204, Json::object(), origin);
  // Every body the routes take is JSON: one nested too deep or holding too many values is
  // refused before any route reads it.
  if (!jsonWithinLimits(request.body)) return Server::reply(400, failure("bad request"), origin);
  Dialogs::shared().touch();
  return std::nullopt;
}

bool pageFile(const Server::Request& request) {
  return request.method == "GET" && startsWith(request.path, "/web/");
}

bool fontFile(const Server::Request& request) {
  return request.method == "GET" && startsWith(request.path, "/font/");
}

}  // namespace

bool Server::immediate(const Request& request) {
  return pageFile(request) || request.method == "OPTIONS" || (request.method == "GET" && request.path == "/ping");
}

bool Server::mustFinish(const Request& request) { return request.method == "POST" && request.path == "/save"; }

WireAnswer Server::answer(const Request& request) {
  if (!pageFile(request) && !fontFile(request)) return {handle(request), {}, {}};
  Origin origin = request.header("origin");
  if (auto answered = admission(request, origin)) return {std::move(*answered), {}, {}};
  if (fontFile(request)) return fontFileAnswer(request, origin);
  if (auto page = WebPlaceholder::answer(StaticWeb::dir(), request.path, request.query)) return {std::move(*page), {}, {}};
  return StaticWeb::serve(request.path);
}

std::string Server::handle(const Request& request) {
  Origin origin = request.header("origin");
  if (auto answered = admission(request, origin)) return *answered;
  if (edition().bridge && startsWith(request.path, "/api/")) return bridgeAnswer(request);
  for (const auto& route : routes()) {
    if (route.method != request.method || route.path != request.path) continue;
    if (auto answer = route.answer(request, origin)) return *answer;
  }
  return reply(200, failure("unknown request " + request.path), origin);
}

}  // namespace vd::files
