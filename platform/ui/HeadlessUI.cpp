#include "platform/ui/HeadlessUI.h"

#include "common/Text.h"
#include "platform/ui/FrameAutosave.h"

#include <algorithm>
#include <cmath>

namespace vd::platform {

void HeadlessWebView::load(const std::string& url, double) { loads.push_back(url); }

void HeadlessWebView::addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) {
  handlers[name] = std::move(handler);
}

void HeadlessWebView::evaluate(const std::string& script, std::function<void(ScriptAnswer)> done) {
  scripts.push_back(script);
  ScriptAnswer answer{false, nullptr, "no page"};
  if (!answers.empty()) {
    answer = std::move(answers.front());
    answers.pop_front();
  }
  if (done) done(std::move(answer));
}

void HeadlessWebView::fireProcessTerminated() {
  if (events.processTerminated) events.processTerminated();
}

void HeadlessWebView::fireLoadFailed(const std::string& url, const std::string& error) {
  if (events.loadFailed) events.loadFailed(url, error);
}

void HeadlessWebView::fireScriptMessage(const std::string& name, const Json& body) {
  auto it = handlers.find(name);
  if (it != handlers.end() && it->second) it->second(body);
}

bool HeadlessWebWindow::autosaveFrame(const std::string& name, Defaults& store) {
  autosaveName = name;
  auto saved = savedFrame(store, name);
  if (saved) frame_ = *saved;
  return saved.has_value();
}

void HeadlessWebWindow::present() {
  ++presents;
  visible = true;
}

void HeadlessWebWindow::close() {
  if (closed) return;
  closed = true;
  visible = false;
  if (auto handler = std::move(closedHandler)) handler();
}

std::shared_ptr<WebWindow> HeadlessUI::createWebWindow(const WebWindowOptions& options) {
  auto window = std::make_shared<HeadlessWebWindow>(options);
  std::lock_guard lock(mutex_);
  webWindows_.push_back(window);
  return window;
}

std::shared_ptr<StatusWindow> HeadlessUI::createStatusWindow(const StatusWindowSpec& spec) {
  auto window = std::make_shared<HeadlessStatusWindow>(spec);
  std::lock_guard lock(mutex_);
  statusWindows_.push_back(window);
  return window;
}

Size HeadlessUI::measureText(const std::string& text, double fontSize, double maxWidth) {
  const double advance = fontSize / 2;
  double width = 0;
  double lines = 0;
  auto pieces = splitLines(text);
  if (pieces.empty()) pieces.emplace_back();
  for (const auto& line : pieces) {
    double w = double(countChars(line)) * advance;
    double wrapped = maxWidth > 0 ? std::max(1.0, std::ceil(w / maxWidth)) : 1;
    lines += wrapped;
    width = std::max(width, maxWidth > 0 ? std::min(w, maxWidth) : w);
  }
  return {width, lines * fontSize * 1.2};
}

std::shared_ptr<NoticePanel> HeadlessUI::showNotice(const NoticeSpec& spec, std::function<void()> clicked) {
  auto notice = std::make_shared<HeadlessNotice>(spec, std::move(clicked));
  std::lock_guard lock(mutex_);
  notices_.push_back(notice);
  return notice;
}

AlertAnswer HeadlessUI::nextAlert(const AlertRequest& request) {
  AlertAnswer answer = -1;
  std::function<void()> during;
  {
    std::lock_guard lock(mutex_);
    alerts_.push_back(request);
    if (!alertAnswers_.empty()) {
      answer = alertAnswers_.front();
      alertAnswers_.pop_front();
    }
    if (!duringAlerts_.empty()) {
      during = std::move(duringAlerts_.front());
      duringAlerts_.pop_front();
    }
  }
  // Outside the lock: what runs meanwhile may well call the host.
  if (during) during();
  return answer;
}

AlertAnswer HeadlessUI::runAlert(const AlertRequest& request) { return nextAlert(request); }

void HeadlessUI::beginSheet(WebWindow&, const AlertRequest& request, std::function<void(AlertAnswer)> answered) {
  auto answer = nextAlert(request);
  if (answered) answered(answer);
}

std::optional<std::filesystem::path> HeadlessUI::nextAnswer() {
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::optional<std::filesystem::path> HeadlessUI::runOpenPanel(const OpenPanelRequest& request) {
  std::lock_guard lock(mutex_);
  openPanels_.push_back(request);
  return nextAnswer();
}

std::optional<std::filesystem::path> HeadlessUI::runSavePanel(const SavePanelRequest& request) {
  std::lock_guard lock(mutex_);
  savePanels_.push_back(request);
  return nextAnswer();
}

void HeadlessClipboard::setItems(const std::map<std::string, std::string>& items) {
  std::lock_guard lock(mutex_);
  items_ = items;
  ++changes_;
}

std::optional<std::string> HeadlessClipboard::item(const std::string& type) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(type);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

uint64_t HeadlessClipboard::changeCount() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

void HeadlessUI::setMenuBar(MenuBar bar, MenuHandlers handlers) {
  std::lock_guard lock(mutex_);
  menuBar_ = std::move(bar);
  menuHandlers_ = std::move(handlers);
}

void HeadlessUI::showMenuBar(WebWindow& window) {
  if (auto* own = dynamic_cast<HeadlessWebWindow*>(&window)) own->showsMenuBar = true;
}

void HeadlessUI::setWindowsList(std::vector<ListedWindow> windows) {
  std::lock_guard lock(mutex_);
  windowsList_ = std::move(windows);
}

namespace {

const MenuItem* findItem(const std::vector<MenuItem>& items, const std::string& action) {
  for (const auto& item : items) {
    if (!item.isSeparator() && item.action == action) return &item;
    if (const auto* found = findItem(item.submenu, action)) return found;
  }
  return nullptr;
}

}  // namespace

bool HeadlessUI::chooseMenuItem(const std::string& action) {
  std::optional<MenuItem> item;
  MenuHandlers handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& menu : menuBar_) {
      if (const auto* found = findItem(menu.items, action); found && !item) item = *found;
      if (!menu.listsWindows || item) continue;
      for (const auto& window : windowsList_)
        if (window.action == action) item = MenuItem{window.title, window.action, KeyEquivalent{""}};
    }
    handlers = menuHandlers_;
  }
  // The program's callbacks run outside the lock: they may well call the host.
  if (!item || !handlers.enables(*item)) return false;
  if (handlers.chosen) handlers.chosen(action);
  return true;
}

namespace {

MenuItem* findSubmenu(std::vector<MenuItem>& items, const std::string& title) {
  for (auto& item : items) {
    if (item.title == title && (item.filledOnOpen || !item.submenu.empty())) return &item;
    if (auto* found = findSubmenu(item.submenu, title)) return found;
  }
  return nullptr;
}

}  // namespace

std::vector<MenuItem> HeadlessUI::openSubmenu(const std::string& title) {
  MenuHandlers handlers;
  {
    std::lock_guard lock(mutex_);
    handlers = menuHandlers_;
  }
  std::optional<std::vector<MenuItem>> filled;
  if (handlers.fill) filled = handlers.fill(title);
  std::lock_guard lock(mutex_);
  for (auto& menu : menuBar_) {
    if (auto* item = findSubmenu(menu.items, title)) {
      if (item->filledOnOpen) item->submenu = filled.value_or(std::vector<MenuItem>{});
      return item->submenu;
    }
  }
  return {};
}

MenuBar HeadlessUI::menuBar() const {
  std::lock_guard lock(mutex_);
  return menuBar_;
}

std::vector<ListedWindow> HeadlessUI::windowsList() const {
  std::lock_guard lock(mutex_);
  return windowsList_;
}

void HeadlessUI::setActivationPolicy(ActivationPolicy policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
}

void HeadlessUI::activateSelf() {
  std::lock_guard lock(mutex_);
  ++selfActivations_;
}

void HeadlessUI::answerNextPanel(std::optional<std::filesystem::path> choice) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(choice));
}

void HeadlessUI::answerNextAlert(AlertAnswer answer) {
  std::lock_guard lock(mutex_);
  alertAnswers_.push_back(answer);
}

void HeadlessUI::duringNextAlert(std::function<void()> during) {
  std::lock_guard lock(mutex_);
  duringAlerts_.push_back(std::move(during));
}

std::vector<OpenPanelRequest> HeadlessUI::openPanels() const {
  std::lock_guard lock(mutex_);
  return openPanels_;
}

std::vector<SavePanelRequest> HeadlessUI::savePanels() const {
  std::lock_guard lock(mutex_);
  return savePanels_;
}

std::vector<AlertRequest> HeadlessUI::alerts() const {
  std::lock_guard lock(mutex_);
  return alerts_;
}

std::vector<std::shared_ptr<HeadlessWebWindow>> HeadlessUI::webWindows() const {
  std::lock_guard lock(mutex_);
  return webWindows_;
}

std::vector<std::shared_ptr<HeadlessStatusWindow>> HeadlessUI::statusWindows() const {
  std::lock_guard lock(mutex_);
  return statusWindows_;
}

std::vector<std::shared_ptr<HeadlessNotice>> HeadlessUI::notices() const {
  std::lock_guard lock(mutex_);
  return notices_;
}

int HeadlessUI::selfActivations() const {
  std::lock_guard lock(mutex_);
  return selfActivations_;
}

std::optional<ActivationPolicy> HeadlessUI::activationPolicy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

}  // namespace vd::platform
