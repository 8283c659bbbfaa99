#include "common/PlaceholderPage.h"

#include "common/Text.h"

namespace vd {

namespace {

constexpr std::string_view kWindowHead = R"(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Velk Dravo</title>
<style>body { font: 15px system-ui, sans-serif; margin: 3em; color: #333; }</style></head>
<body><p>)";

constexpr std::string_view kWindowTail = "</p></body>\n</html>\n";

constexpr std::string_view kLayer = R"(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Velk Dravo drawing layer</title>
<style>
html, body { margin: 0; background: transparent; }
#note { position: absolute; visibility: hidden; padding: 12px 16px; border-radius: 6px; background: #fff; color: #222;
        font: 14px system-ui, sans-serif; box-shadow: 0 2px 8px rgba(0, 0, 0, 0.3); }
</style></head>
<body><div id="note">The editor's pages are not installed, so there is nothing to draw with here.
<button id="close">Close</button></div>
<script>
"use strict";
const post = (message) => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.dravo;
  if (handler) handler.postMessage(message);
};
const note = document.getElementById("note");
// Once the slide's place is known, the sentence sits just inside its top-left corner; only its box
// takes the mouse.
const place = (x, y) => {
  note.style.left = (Number(x) || 0) + 16 + "px";
  note.style.top = (Number(y) || 0) + 16 + "px";
  note.style.visibility = "visible";
  const r = note.getBoundingClientRect();
  post({type: "regions", rects: [[r.left, r.top, r.width, r.height]], all: false});
};
window.VDR = {
  command(c) {
    if (c && c.op === "geom") place(c.x, c.y);
    return {handled: false, msg: "The editor's pages are not installed."};
  },
};
document.getElementById("close").addEventListener("click", () => post({type: "cancel"}));
document.addEventListener("keydown", (e) => { if (e.key === "Escape") post({type: "cancel"}); });
post({type: "ready"});
</script></body>
</html>
)";

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : validUTF8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string placeholderPage(Placeholder kind, std::string_view documentName) {
  if (kind == Placeholder::layer) return std::string(kLayer);
  std::string page(kWindowHead);
  if (documentName.empty()) {
    page += "The editor's pages are not installed, so this page cannot be shown.";
  } else {
    page += "The editor's pages are not installed, so \u201c" + escaped(documentName) + "\u201d cannot be shown.";
  }
  page += kWindowTail;
  return page;
}

}  // namespace vd
