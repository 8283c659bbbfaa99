#include "companion/layer/OverlayQuery.h"

#include "common/Numbers.h"
#include "companion/layer/Overlay.h"

#include <cmath>
#include <utility>
#include <vector>

namespace vd::companion {

double zoomPercent(double scale) { return std::round(scale * 1000) / 10; }

std::string OverlayQuery::text() const {
  std::vector<std::pair<const char*, std::string>> pairs;
  auto add = [&](const char* key, std::string value) { pairs.emplace_back(key, std::move(value)); };
  const Rect r = geom.rect;
  add("sw", Overlay::num(geom.slideW));
  add("sh", Overlay::num(geom.slideH));
  add("x", Overlay::num(r.x - origin.x));
  add("y", Overlay::num(r.y - origin.y));
  add("w", Overlay::num(r.width));
  add("h", Overlay::num(r.height));
  if (paneRect) {
    add("px", Overlay::num(paneRect->x - origin.x));
    add("py", Overlay::num(paneRect->y - origin.y));
    add("pw", Overlay::num(paneRect->width));
    add("ph", Overlay::num(paneRect->height));
  }
  if (nudge) {
    add("nx", Overlay::num(nudge->x));
    add("ny", Overlay::num(nudge->y));
  }
  if (edit) add("load", "1");
  if (!replace.empty()) add("replace", replace);
  add("note", geom.note);
  if (!tool.empty()) add("tool", tool);
  add("host", host ? "1" : "0");
  add("ax", ax ? "1" : "0");
  add("pz", Overlay::num(zoomPercent(geom.scale())));
  if (geom.fit == true) add("fit", "1");
  if (fitted) add("fitted", "1");
  if (geom.slideID != 0) add("slide", formatInt(geom.slideID));
  add("sid", sid);
  add("v", formatInt(seconds));

  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    out += key;
    out += '=';
    out += Overlay::enc(value);
  }
  return out;
}

}  // namespace vd::companion
