// Drawing sessions: from a "draw" or "edit" link (or a status window button) to the drawing layer
// open over PowerPoint's slide, or to the open layer steered, or to a notice that says why not.
#include "common/Json.h"
#include "common/MainQueue.h"
#include "common/Text.h"
#include "companion/AppDelegate.h"
#include "companion/Idle.h"
#include "companion/layer/Geom.h"
#include "companion/layer/Overlay.h"
#include "companion/layer/PaneReader.h"
#include "companion/Log.h"
#include "companion/Notice.h"
#include "companion/powerpoint/AddinCheck.h"
#include "companion/powerpoint/AXAccess.h"
#include "companion/powerpoint/MacroReply.h"
#include "companion/powerpoint/PPT.h"
#include "companion/server/Server.h"

#include <cmath>

namespace vd::companion {

namespace {

constexpr int kWhereTries = 10;
constexpr double kWhereWait = 0.12;
constexpr double kToolWait = 3;
constexpr double kLoadWait = 10;

std::optional<Geom> geomOf(const std::string& text) {
  return MainQueue::syncResult([&] { return Geom::from(text); });
}

std::string whole(double v) { return Overlay::num(std::round(v)); }

// The open layer: realigned to the link's geometry when it has one, then raised.
void raiseLayer(const std::string& geom) {
  MainQueue::async([geom] {
    Overlay& layer = Overlay::shared();
    if (!geom.empty()) layer.realign(geom);
    layer.bringToFront();
  });
}

}  // namespace

void AppDelegate::startDrawing(bool edit, const std::string& geom, const std::string& tool) {
  Idle::workBegan();
  // The layer's opening is queued before this, so the idle test never sees neither.
  drawQueue_.async([edit, geom, tool] {
    prepare(edit, geom, tool);
    MainQueue::async([] { Idle::workEnded(); });
  });
}

void AppDelegate::drawNow() {
  PPT::activate();
  startDrawing(false, "", "");
}

void AppDelegate::editNow() {
  PPT::activate();
  startDrawing(true, "", "direct");
}

void AppDelegate::notice(const std::string& text) {
  log("Could not open the drawing layer: " + text);
  MainQueue::async([text] { Notice::show(text); });
}

void AppDelegate::prepare(bool edit, const std::string& geomText, const std::string& tool) {
  if (auto problem = AddinCheck::problem()) return notice(*problem);
  const bool open = MainQueue::syncResult([] { return Overlay::shared().isOpen(); });

  Json items = Json::array();
  if (edit) {
    // The selection is read before anything else changes, so an empty one leaves PowerPoint as it was.
    const std::string reply = PPT::run(Macros::TakeRead);
    if (!startsWith(reply, "OK|")) return notice(replyError(reply));
    items = Server::items(reply);
    if (items.empty()) return notice("Nothing in the selection could be read for editing.");
    if (open) {
      if (Server* server = Server::shared()) server->addPending(items);
      Json load = {{"op", "load"}, {"items", items}};
      if (!tool.empty()) load["tool"] = tool;
      if (!Overlay::shared().command(dumpJson(load), kLoadWait)) log("The drawing layer did not take the selected shapes.");
      return raiseLayer(geomText);
    }
  } else if (open) {
    if (!tool.empty() && !Overlay::shared().command(dumpJson({{"op", "tool"}, {"tool", tool}}), kToolWait))
      log("The drawing layer did not switch to " + tool + ".");
    return raiseLayer(geomText);
  }

  std::string text = geomText;
  std::optional<Geom> g = geomOf(text);
  if (!g) {
    const std::string reply = PPT::run(Macros::Geom);
    if (!startsWith(reply, "OK|")) return notice(replyError(reply));
    text = reply.substr(3);
    g = geomOf(text);
  }
  if (!g) return notice("Could not find the slide on the screen. Switch PowerPoint to Normal view, then try again.");

  std::optional<PaneState> pane;
  if (AXAccess::trusted()) {
    PaneReader& reader = PaneReader::shared();
    const std::optional<Rect> near = g->window;
    // The first read finds the editor; nudging its scroll bars makes PowerPoint renew its tree.
    pane = reader.queue().syncResult([&] {
      reader.read(near);
      reader.refresh();
      return reader.read(near);
    });
    if (!pane) log("Accessibility is allowed but PowerPoint's slide editor was not found - measuring without it.");
  } else if (MainQueue::syncResult([] { return AXAccess::askOnce(); })) {
    log("Asked for Accessibility, so the layer can follow PowerPoint's zoom and scrolling.");
    MainQueue::async([] {
      Notice::show("The drawing layer cannot follow PowerPoint's zoom and scrolling: this system gives no program "
                   "Accessibility access to PowerPoint's windows. Dravo sets PowerPoint to Fit while you draw.");
    });
  }

  bool fitted = false;
  if (!pane && startsWith(PPT::run(Macros::Zoom, {"fit"}), "OK|")) {
    fitted = true;
    // PowerPoint settles its view after the zoom: a measurement counts once two in a row agree.
    std::optional<std::string> previous;
    for (int i = 0; i < kWhereTries; ++i) {
      Clock::current().sleepFor(secs(kWhereWait));
      const std::string reply = PPT::run(Macros::Where);
      if (!startsWith(reply, "OK|")) break;
      if (reply == previous) {
        if (auto settled = geomOf(reply.substr(3))) {
          g = settled;
          break;
        }
      }
      previous = reply;
    }
  }

  if (Server* server = Server::shared()) server->setPending(edit ? items : Json::array());

  const Rect r = pane ? g->lined(*pane).rect : g->rect;
  const std::string ending = pane ? " (Accessibility)" : fitted ? " (PowerPoint set to Fit)" : "";
  log("Slide " + Overlay::num(g->slideW) + "x" + Overlay::num(g->slideH) + " pt at " + whole(r.x) + "," +
      whole(r.y) + " (" + whole(r.width) + "x" + whole(r.height) + ") on screen" + ending + ".");

  MainQueue::async([g = *g, pane, edit, tool, fitted] { Overlay::shared().open(g, pane, edit, "", tool, fitted); });
}

}  // namespace vd::companion
