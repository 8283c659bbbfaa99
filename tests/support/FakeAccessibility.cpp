#include "tests/support/FakeAccessibility.h"

#include <algorithm>

namespace vd::test {

namespace ax = platform::ax;
using platform::AXElementList;
using platform::AXElementRef;
using platform::AXValue;

namespace {

struct Handle final : platform::AXElement {
  explicit Handle(FakeAccessibility::NodePtr n) : node(std::move(n)) {}
  bool sameAs(const platform::AXElement& other) const override {
    auto* h = dynamic_cast<const Handle*>(&other);
    return h && h->node == node;
  }
  FakeAccessibility::NodePtr node;
};

AXElementList handles(const std::vector<FakeAccessibility::NodePtr>& nodes) {
  AXElementList out;
  for (const auto& n : nodes) out.push_back(FakeAccessibility::handle(n));
  return out;
}

// Moves the bar's content to where the bar's value puts it.
void follow(FakeAccessibility::Node& bar) {
  auto content = bar.moves.lock();
  if (!content || !content->frame || !bar.travel || !bar.value) return;
  double edge = bar.home - bar.travel(*bar.value);
  (bar.horizontal ? content->frame->x : content->frame->y) = edge;
}

}  // namespace

AXElementRef FakeAccessibility::handle(const NodePtr& node) {
  return node ? std::make_shared<Handle>(node) : nullptr;
}

FakeAccessibility::NodePtr FakeAccessibility::nodeOf(const platform::AXElement& element) {
  auto* h = dynamic_cast<const Handle*>(&element);
  return h ? h->node : nullptr;
}

FakeAccessibility::NodePtr FakeAccessibility::addApp(int32_t pid) {
  auto app = std::make_shared<Node>();
  app->role = "AXApplication";
  apps_[pid] = app;
  return app;
}

FakeAccessibility::NodePtr FakeAccessibility::addWindow(const NodePtr& app, Rect frame, bool listed) {
  auto window = std::make_shared<Node>();
  window->role = "AXWindow";
  window->frame = frame;
  if (listed) app->windows.push_back(window);
  return window;
}

void FakeAccessibility::focus(const NodePtr& app, const NodePtr& window) { app->focused = window; }

FakeAccessibility::NodePtr FakeAccessibility::add(const NodePtr& parent, std::string role,
                                                  std::optional<Rect> frame,
                                                  std::optional<std::string> description) {
  auto node = std::make_shared<Node>();
  node->role = std::move(role);
  node->frame = frame;
  node->description = std::move(description);
  parent->children.push_back(node);
  return node;
}

FakeAccessibility::Pane FakeAccessibility::addPane(const NodePtr& parent, Rect pane, Rect content,
                                                   std::string label, double bar) {
  Pane p;
  p.scroll = add(parent, std::string(ax::scrollArea), pane);
  p.layout = add(p.scroll, std::string(ax::layoutArea), content,
                 label.empty() ? std::nullopt : std::optional(label));
  p.vertical = add(p.scroll, std::string(ax::scrollBar), Rect{pane.maxX() - bar, pane.y, bar, pane.height - bar});
  p.horizontal = add(p.scroll, std::string(ax::scrollBar), Rect{pane.x, pane.maxY() - bar, pane.width - bar, bar});
  for (const NodePtr& b : {p.vertical, p.horizontal}) {
    b->horizontal = b == p.horizontal;
    b->home = b->horizontal ? pane.x : pane.y;
    const double visible = (b->horizontal ? pane.width : pane.height) - bar;
    const double range = std::max((b->horizontal ? content.width : content.height) - visible, 0.0);
    if (range > 0) b->moves = p.layout;  // a content that fits does not scroll
    setRange(b, range);
    const double scrolled = b->home - (b->horizontal ? content.x : content.y);
    b->value = range > 0 ? std::clamp(scrolled / range, 0.0, 1.0) : 0.0;
  }
  return p;
}

void FakeAccessibility::setRange(const NodePtr& bar, double range) {
  bar->travel = [range](double v) { return v * range; };
}

std::vector<double> FakeAccessibility::numbersWritten(const NodePtr& node, std::string_view name) const {
  std::vector<double> out;
  for (const Write& w : writes)
    if (w.node == node.get() && w.name == name && std::holds_alternative<double>(w.value))
      out.push_back(std::get<double>(w.value));
  return out;
}

void FakeAccessibility::resetCounts() {
  applicationCalls = 0;
  copies.clear();
  writes.clear();
}

AXElementRef FakeAccessibility::application(int32_t pid) {
  ++applicationCalls;
  auto it = apps_.find(pid);
  return it == apps_.end() ? nullptr : handle(it->second);
}

std::optional<AXValue> FakeAccessibility::read(const NodePtr& node, std::string_view name) const {
  if (name == ax::role && !node->role.empty()) return node->role;
  if (name == ax::description && node->description) return *node->description;
  if (name == ax::position && node->frame) return Point{node->frame->x, node->frame->y};
  if (name == ax::size && node->frame) return Size{node->frame->width, node->frame->height};
  if (name == ax::value && node->value) return *node->value;
  if (name == ax::children) return handles(node->children);
  if (name == ax::windows && node->role == "AXApplication") return handles(node->windows);
  if (name == ax::focusedWindow && node->focused) return handle(node->focused);
  return std::nullopt;
}

std::optional<AXValue> FakeAccessibility::copyAttribute(const platform::AXElement& element,
                                                        std::string_view name) {
  ++copies[std::string(name)];
  NodePtr node = nodeOf(element);
  if (!node || unresponsive) return std::nullopt;
  std::pair<const Node*, std::string> key{node.get(), std::string(name)};
  if (failedCopies_.count(key)) return std::nullopt;
  if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
  return read(node, name);
}

bool FakeAccessibility::setAttribute(const platform::AXElement& element, std::string_view name,
                                     const AXValue& value) {
  NodePtr node = nodeOf(element);
  if (!node || unresponsive || failedSets_.count({node.get(), std::string(name)})) return false;
  if (name != ax::value || !node->value || !std::holds_alternative<double>(value)) return false;
  writes.push_back({node.get(), std::string(name), value});
  node->value = std::clamp(std::get<double>(value), 0.0, 1.0);
  follow(*node);
  return true;
}

void FakeAccessibility::setMessagingTimeout(const platform::AXElement& element, double seconds) {
  if (NodePtr node = nodeOf(element)) timeouts[node.get()] = seconds;
}

}  // namespace vd::test
