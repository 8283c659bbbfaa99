// An in-memory Accessibility tree standing in for PowerPoint's.
//
// Tests build applications, windows (listed in "AXWindows" or only focused), scroll areas with
// layout areas and scroll bars, and any other element. A scroll bar created by addPane moves its
// layout area when its value is written, over a scroll range the test can set apart from content
// minus pane (PowerPoint's real range is the content minus the pane without its bars), or along
// any curve. Reads and writes can be made to fail, attributes can be given values of the wrong
// kind, and every call is counted.
//
// Like the real interface, each read hands out a fresh element handle; handles of one node
// compare equal through sameAs. Not thread-safe: the reader under test works on its queue while
// the test waits for it.
#pragma once

#include "platform/Accessibility.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vd::test {

class FakeAccessibility final : public platform::Accessibility {
 public:
  struct Node {
    std::string role;
    std::optional<std::string> description;
    std::optional<Rect> frame;
    std::optional<double> value;
    std::vector<std::shared_ptr<Node>> children;

    // Applications only.
    std::vector<std::shared_ptr<Node>> windows;
    std::shared_ptr<Node> focused;

    // Scroll bars only: the layout area they move, the content edge at value 0, and how far the
    // content has moved at a value.
    std::weak_ptr<Node> moves;
    bool horizontal = false;
    double home = 0;
    std::function<double(double value)> travel;
  };
  using NodePtr = std::shared_ptr<Node>;

  struct Pane {
    NodePtr scroll, layout, vertical, horizontal;
  };

  struct Write {
    const Node* node;
    std::string name;
    platform::AXValue value;
  };

  // --- building the tree

  NodePtr addApp(int32_t pid);
  // A window of the application, listed in its "AXWindows" unless `listed` is false.
  NodePtr addWindow(const NodePtr& app, Rect frame, bool listed = true);
  void focus(const NodePtr& app, const NodePtr& window);
  NodePtr add(const NodePtr& parent, std::string role, std::optional<Rect> frame = std::nullopt,
              std::optional<std::string> description = std::nullopt);
  // A scroll area holding a layout area described `label` (none when empty), a vertical bar on
  // the right and a horizontal bar at the bottom, `bar` points thick. Each bar's value stands
  // where the content is, over the real range content minus the pane's visible part.
  Pane addPane(const NodePtr& parent, Rect pane, Rect content, std::string label, double bar = 15);
  // The bar now scrolls its content over `range` points, linearly.
  static void setRange(const NodePtr& bar, double range);

  // --- failures

  void failCopy(const NodePtr& node, std::string name) { failedCopies_.insert({node.get(), std::move(name)}); }
  void failSet(const NodePtr& node, std::string name) { failedSets_.insert({node.get(), std::move(name)}); }
  // The attribute reads as `value` whatever the node holds (a value of the wrong kind, say).
  void override(const NodePtr& node, std::string name, platform::AXValue value) {
    overrides_[{node.get(), std::move(name)}] = std::move(value);
  }
  // Every call fails, as with an application that does not answer.
  bool unresponsive = false;

  // --- what the code under test did

  int applicationCalls = 0;
  std::map<std::string, int, std::less<>> copies;  // reads per attribute name
  std::vector<Write> writes;                      // successful writes, in order
  std::map<const Node*, double> timeouts;         // messaging time-out per node
  // The values written to one node's attribute, in order.
  std::vector<double> numbersWritten(const NodePtr& node, std::string_view name = platform::ax::value) const;
  void resetCounts();

  // --- the interface

  platform::AXElementRef application(int32_t pid) override;
  std::optional<platform::AXValue> copyAttribute(const platform::AXElement& element,
                                                 std::string_view name) override;
  bool setAttribute(const platform::AXElement& element, std::string_view name,
                    const platform::AXValue& value) override;
  void setMessagingTimeout(const platform::AXElement& element, double seconds) override;

  static platform::AXElementRef handle(const NodePtr& node);
  static NodePtr nodeOf(const platform::AXElement& element);

 private:
  std::optional<platform::AXValue> read(const NodePtr& node, std::string_view name) const;

  std::map<int32_t, NodePtr> apps_;
  std::set<std::pair<const Node*, std::string>, std::less<>> failedCopies_;
  std::set<std::pair<const Node*, std::string>, std::less<>> failedSets_;
  std::map<std::pair<const Node*, std::string>, platform::AXValue> overrides_;
};

}  // namespace vd::test
