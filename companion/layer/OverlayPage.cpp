// Talking with the drawing page: its script messages on "dravo" and the commands the companion
// runs through the page's VDR.command.
#include "common/Semaphore.h"
#include "common/Text.h"
#include "companion/layer/Overlay.h"
#include "companion/layer/OverlayQuery.h"
#include "companion/Log.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vd::companion {

namespace {

constexpr double kMaxCommandWait = 60;

std::string script(const Json& object) { return "VDR.command(" + dumpJson(object) + ")"; }

// Whether every number in the value is finite: the JSON writer would turn the others into null.
bool finite(const Json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured())
    return std::all_of(value.begin(), value.end(), [](const Json& v) { return finite(v); });
  return true;
}

double round2(double v) { return std::round(v * 100) / 100; }

Json rectList(const Rect& r, Point origin) {
  return Json::array({round2(r.x - origin.x), round2(r.y - origin.y), round2(r.width), round2(r.height)});
}

// One region entry: its numbers in order (other elements skipped); a rectangle from the first
// four when there are at least four and every one is finite.
std::optional<Rect> regionOf(const Json& entry) {
  if (!entry.is_array()) return std::nullopt;
  std::vector<double> numbers;
  for (const auto& element : entry) {
    if (!element.is_number() || element.is_boolean()) continue;
    const double v = element.get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    numbers.push_back(v);
  }
  if (numbers.size() < 4) return std::nullopt;
  return Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// The part of `r` inside `bounds`, or nothing when they share no area.
std::optional<Rect> clipped(const Rect& r, const Rect& bounds) {
  const double x0 = std::max(r.minX(), bounds.minX()), y0 = std::max(r.minY(), bounds.minY());
  const double x1 = std::min(r.maxX(), bounds.maxX()), y1 = std::min(r.maxY(), bounds.maxY());
  if (!(x1 > x0 && y1 > y0)) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::optional<std::string> Overlay::command(const std::string& text, double timeout) {
  if (MainQueue::isMain()) {
    log("Overlay.command was called on the main thread - refused");
    return std::nullopt;
  }
  // Only a command object reaches the page, written out here: a text that is anything else is
  // never run as code.
  auto object = parseJsonObject(text);
  if (!object || !finite(*object)) return std::nullopt;
  timeout = std::isfinite(timeout) ? std::clamp(timeout, 0.0, kMaxCommandWait) : (timeout > 0 ? kMaxCommandWait : 0);

  Handoff<std::optional<std::string>> answer;
  MainQueue::async([weak = weak_from_this(), answer, run = script(*object)] {
    auto self = weak.lock();
    if (!self || !self->web) return answer.put(std::nullopt);
    self->web->evaluate(run, [answer](platform::ScriptAnswer result) {
      std::optional<std::string> reply;
      if (result.ok && result.value.is_string()) reply = result.value.get<std::string>();
      else if (result.ok && result.value.is_structured()) reply = dumpJson(result.value);
      else if (!result.ok) log("Drawing layer command failed: " + oneLine(result.error, kLogCut));
      answer.put(std::move(reply));
    });
  });
  return answer.take(secs(timeout)).value_or(std::nullopt);
}

void Overlay::tell(const Json& object) {
  if (!ready || !web || !finite(object)) return;
  web->evaluate(script(object), [](platform::ScriptAnswer) {});
}

void Overlay::push() {
  if (!ready || !geom || !web) return;
  const Rect r = geom->rect;
  Json command = {
      {"op", "geom"},
      {"x", round2(r.x - origin.x)},
      {"y", round2(r.y - origin.y)},
      {"w", round2(r.width)},
      {"h", round2(r.height)},
      {"host", host},
      {"pz", zoomPercent(geom->scale())},
      {"fit", geom->fit == true},
  };
  std::optional<Rect> paneRect;
  if (host) {
    if (pane) paneRect = pane->visible();
  } else {
    paneRect = geom->paneGuess();
  }
  if (paneRect) command["pane"] = rectList(*paneRect, origin);
  if (!finite(command)) return;
  std::string text = dumpJson(command);
  if (text == sentGeom) return;
  sentGeom = text;
  web->evaluate("VDR.command(" + text + ")", [](platform::ScriptAnswer) {});
}

void Overlay::message(const platform::WebView* view, const Json& body) {
  if (view != web || !body.is_object()) return;
  const auto type = jsonString(body, "type");
  if (!type) return;
  if (*type == "ready") {
    if (ready) return;
    ready = true;
    if (watchdog) MainQueue::cancel(*watchdog);
    watchdog.reset();
    sentGeom.clear();
    push();
  } else if (*type == "regions") {
    const Rect bounds = panel ? Rect{0, 0, panel->frame().width, panel->frame().height} : Rect{};
    std::vector<Rect> found;
    if (const Json* rects = jsonArray(body, "rects")) {
      size_t read = 0;
      for (const auto& entry : *rects) {
        if (++read > kMaxRegions) break;
        auto r = regionOf(entry);
        if (r && r->width > 0 && r->height > 0)
          if (auto inside = clipped(*r, bounds)) found.push_back(*inside);
      }
    }
    regions = std::move(found);
    captureAll = jsonBool(body, "all").value_or(false);
    gotRegions = true;
    applyRegions();
  } else if (*type == "log") {
    if (auto msg = jsonString(body, "msg")) log("Drawing layer: " + oneLine(*msg, kLogCut));
  } else if (*type == "cancel") {
    cancel();
  }
}

}  // namespace vd::companion
