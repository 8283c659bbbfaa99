// The host for runs without a window system: nothing is shown. Every window, notice, alert and
// panel is recorded; panels and alerts are answered from a script (a chosen file or a cancel; a
// button), and an unscripted panel counts as cancelled, an unscripted alert as closed. Web views
// load nothing; their events are fired by hand (the fire* calls). Text is measured with a fixed
// advance of half the font size per character and lines 1.2 font sizes high, so sizes are exact
// in tests. This program's activations and its activation policy are recorded, and so are the
// menu bar and its windows list, whose items a test chooses by action. The clipboard is kept in
// memory.
//
// Records and scripts are safe to use from any thread; windows, like every host's, belong to the
// main thread.
#pragma once

#include "platform/ui/UIHost.h"

#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace vd::platform {

class HeadlessWebView final : public WebView {
 public:
  void load(const std::string& url, double timeoutSeconds) override;
  void reload() override { ++reloads; }
  void stopLoading() override { ++stops; }
  std::string url() const override { return loads.empty() ? std::string() : loads.back(); }
  void setEvents(WebViewEvents e) override { events = std::move(e); }
  void addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) override;
  // Answers from `answers` in order, else with the error "no page".
  void evaluate(const std::string& script, std::function<void(ScriptAnswer)> done) override;
  void runEditingCommand(EditingCommand command) override { editingCommands.push_back(command); }

  void fireProcessTerminated();
  void fireLoadFailed(const std::string& url, const std::string& error);
  void fireScriptMessage(const std::string& name, const Json& body);

  std::vector<std::string> loads;
  int reloads = 0;
  int stops = 0;
  std::vector<std::string> scripts;
  std::vector<EditingCommand> editingCommands;
  std::deque<ScriptAnswer> answers;
  WebViewEvents events;
  std::map<std::string, ScriptMessageHandler> handlers;
};

class HeadlessWebWindow final : public WebWindow {
 public:
  explicit HeadlessWebWindow(WebWindowOptions o) : options(std::move(o)), title(options.title) {
    frame_ = Rect{0, 0, options.size.width, options.size.height};
  }

  WebView& webView() override { return view; }
  void setTitle(const std::string& t) override { title = t; }
  void setDocumentEdited(bool e) override { edited = e; }
  Rect frame() const override { return frame_; }
  void setFrame(const Rect& f) override { frame_ = f; }
  void center() override { ++centred; }
  bool autosaveFrame(const std::string& name, Defaults& store) override;
  void present() override;
  void orderOut() override { visible = false; }
  void miniaturize() override { ++miniaturized; }
  void zoom() override { ++zooms; }
  bool isVisible() const override { return visible; }
  void close() override;
  void setClosedHandler(std::function<void()> c) override { closedHandler = std::move(c); }
  void setShouldCloseHandler(std::function<bool()> s) override { shouldCloseHandler = std::move(s); }
  void setActivatedHandler(std::function<void()> a) override { activatedHandler = std::move(a); }
  // The user clicks into the window: it becomes the active one.
  void activate() {
    if (activatedHandler) activatedHandler();
  }
  // The user's close button: asks the should-close handler, then closes when it agrees.
  void userClose() {
    if (!shouldCloseHandler || shouldCloseHandler()) close();
  }
  void setInputShape(const std::optional<std::vector<Rect>>& rects) override { inputShape = rects; }
  void setShape(const std::optional<std::vector<Rect>>& rects) override { shape = rects; }
  bool showsThrough() const override { return composited; }
  void makeKey() override {
    present();
    ++madeKey;
  }
  void setKeyHandler(std::function<bool(const KeyPress&)> handler) override { keyHandler = std::move(handler); }
  // A key pressed while the window has the focus: answers whether the handler consumed it.
  bool pressKey(const KeyPress& key) { return keyHandler && keyHandler(key); }

  WebWindowOptions options;
  std::string title;
  bool edited = false;
  HeadlessWebView view;
  int presents = 0;
  int centred = 0;
  int miniaturized = 0;
  int zooms = 0;
  bool visible = false;
  bool closed = false;
  std::string autosaveName;
  std::optional<std::vector<Rect>> inputShape;
  std::optional<std::vector<Rect>> shape;
  bool composited = true;
  int madeKey = 0;
  std::function<bool(const KeyPress&)> keyHandler;
  std::function<void()> closedHandler;
  std::function<bool()> shouldCloseHandler;
  std::function<void()> activatedHandler;
  bool showsMenuBar = false;

 private:
  Rect frame_;
};

class HeadlessLogView final : public LogView {
 public:
  void appendLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

class HeadlessStatusWindow final : public StatusWindow {
 public:
  explicit HeadlessStatusWindow(StatusWindowSpec s) : spec(std::move(s)) {}
  void present() override {
    ++presents;
    visible = true;
  }
  bool isVisible() const override { return visible; }
  void setButtonTitle(size_t index, const std::string& title) override {
    if (index < spec.buttons.size()) spec.buttons[index].title = title;
  }
  std::shared_ptr<LogView> logView() override { return log; }

  StatusWindowSpec spec;
  int presents = 0;
  bool visible = false;
  std::shared_ptr<HeadlessLogView> log = std::make_shared<HeadlessLogView>();
};

class HeadlessNotice final : public NoticePanel {
 public:
  HeadlessNotice(NoticeSpec s, std::function<void()> c) : spec(std::move(s)), clicked(std::move(c)) {}
  void close() override { closed = true; }

  NoticeSpec spec;
  std::function<void()> clicked;
  bool closed = false;
};

class HeadlessClipboard final : public Clipboard {
 public:
  void setItems(const std::map<std::string, std::string>& items) override;
  std::optional<std::string> item(const std::string& type) override;
  uint64_t changeCount() const override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> items_;
  uint64_t changes_ = 0;
};

class HeadlessUI final : public UIHost {
 public:
  // `scripted`: a test answers the panels. The host a program falls back to without a display is
  // not scripted: it cannot show panels (canShowPanels is false).
  explicit HeadlessUI(bool scripted = true) : scripted_(scripted) {}

  bool hasDisplay() const override { return false; }
  bool canShowPanels() const override { return scripted_; }
  std::shared_ptr<WebWindow> createWebWindow(const WebWindowOptions& options) override;
  std::shared_ptr<StatusWindow> createStatusWindow(const StatusWindowSpec& spec) override;
  Size measureText(const std::string& text, double fontSize, double maxWidth) override;
  std::shared_ptr<NoticePanel> showNotice(const NoticeSpec& spec, std::function<void()> clicked) override;
  AlertAnswer runAlert(const AlertRequest& request) override;
  void beginSheet(WebWindow& window, const AlertRequest& request,
                  std::function<void(AlertAnswer)> answered) override;
  std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;
  std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override;
  void setMenuBar(MenuBar bar, MenuHandlers handlers) override;
  void showMenuBar(WebWindow& window) override;
  void setWindowsList(std::vector<ListedWindow> windows) override;
  Clipboard& clipboard() override { return clipboard_; }
  void setActivationPolicy(ActivationPolicy policy) override;
  void activateSelf() override;

  // The user chooses the first item with `action`, in a menu or by its key equivalent: as in
  // the real host, it runs only when the item is enabled now. A window of the windows list is
  // chosen by its action too, while a menu lists windows. Answers whether it ran.
  bool chooseMenuItem(const std::string& action);
  // The user opens the submenu titled `title`: one the program fills is filled now. Its items.
  std::vector<MenuItem> openSubmenu(const std::string& title);

  // Script: the answer of the next panel, open or save; nothing answers as a cancel.
  void answerNextPanel(std::optional<std::filesystem::path> choice);
  // Script: the button index of the next alert or sheet.
  void answerNextAlert(AlertAnswer answer);
  // Script: runs while the next alert or sheet is up, before it is answered, where a real
  // alert's nested loop runs the program's timers and links.
  void duringNextAlert(std::function<void()> during);

  // Records.
  std::vector<OpenPanelRequest> openPanels() const;
  std::vector<SavePanelRequest> savePanels() const;
  std::vector<AlertRequest> alerts() const;
  std::vector<std::shared_ptr<HeadlessWebWindow>> webWindows() const;
  std::vector<std::shared_ptr<HeadlessStatusWindow>> statusWindows() const;
  std::vector<std::shared_ptr<HeadlessNotice>> notices() const;
  int selfActivations() const;
  std::optional<ActivationPolicy> activationPolicy() const;
  MenuBar menuBar() const;
  std::vector<ListedWindow> windowsList() const;

 private:
  std::optional<std::filesystem::path> nextAnswer();
  AlertAnswer nextAlert(const AlertRequest& request);

  const bool scripted_;
  mutable std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::deque<AlertAnswer> alertAnswers_;
  std::deque<std::function<void()>> duringAlerts_;
  std::vector<OpenPanelRequest> openPanels_;
  std::vector<SavePanelRequest> savePanels_;
  std::vector<AlertRequest> alerts_;
  std::vector<std::shared_ptr<HeadlessWebWindow>> webWindows_;
  std::vector<std::shared_ptr<HeadlessStatusWindow>> statusWindows_;
  std::vector<std::shared_ptr<HeadlessNotice>> notices_;
  int selfActivations_ = 0;
  std::optional<ActivationPolicy> policy_;
  MenuBar menuBar_;
  MenuHandlers menuHandlers_;
  std::vector<ListedWindow> windowsList_;
  HeadlessClipboard clipboard_;
};

}  // namespace vd::platform
