#include "platform/ui/DeferredWindowHost.h"

#include "platform/Modules.h"
#include "platform/Services.h"

#include <cstdlib>

namespace vd::platform {

namespace {

// Loads the module at the first need, on the main thread like every call of the host and the
// screens that needs it.
class Loader {
 public:
  explicit Loader(std::function<void(const std::string&)> unavailable) : unavailable_(std::move(unavailable)) {}

  // Afterwards the module's host and screens serve, or the headless host and no screens.
  void load() {
    if (tried_) return;
    tried_ = true;
    auto start = startWindowHost();
    if (start.started) return;
    failed_ = true;
    UIHost::install(nullptr);
    Services s = services();
    s.screens = std::make_shared<AbsentScreens>();
    installServices(std::move(s));
    if (unavailable_) unavailable_(start.problem);
  }
  bool failed() const { return failed_; }

 private:
  std::function<void(const std::string&)> unavailable_;
  bool tried_ = false;
  bool failed_ = false;
};

class DeferredUI final : public UIHost {
 public:
  explicit DeferredUI(std::shared_ptr<Loader> loader) : loader_(std::move(loader)) {}

  bool hasDisplay() const override { return !loader_->failed(); }
  std::shared_ptr<WebWindow> createWebWindow(const WebWindowOptions& options) override {
    return real()->createWebWindow(options);
  }
  std::shared_ptr<StatusWindow> createStatusWindow(const StatusWindowSpec& spec) override {
    return real()->createStatusWindow(spec);
  }
  Size measureText(const std::string& text, double fontSize, double maxWidth) override {
    return real()->measureText(text, fontSize, maxWidth);
  }
  std::shared_ptr<NoticePanel> showNotice(const NoticeSpec& spec, std::function<void()> clicked) override {
    return real()->showNotice(spec, std::move(clicked));
  }
  AlertAnswer runAlert(const AlertRequest& request) override { return real()->runAlert(request); }
  void beginSheet(WebWindow& window, const AlertRequest& request, std::function<void(AlertAnswer)> answered) override {
    real()->beginSheet(window, request, std::move(answered));
  }
  std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override {
    return real()->runOpenPanel(request);
  }
  std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override {
    return real()->runSavePanel(request);
  }
  bool canShowPanels() const override { return real()->canShowPanels(); }
  void setMenuBar(MenuBar bar, MenuHandlers handlers) override {
    real()->setMenuBar(std::move(bar), std::move(handlers));
  }
  void showMenuBar(WebWindow& window) override { real()->showMenuBar(window); }
  void setWindowsList(std::vector<ListedWindow> windows) override { real()->setWindowsList(std::move(windows)); }
  Clipboard& clipboard() override { return real()->clipboard(); }
  void setActivationPolicy(ActivationPolicy policy) override { real()->setActivationPolicy(policy); }
  void activateSelf() override { real()->activateSelf(); }

 private:
  // After the load another host is installed (the module's, or the headless one).
  std::shared_ptr<UIHost> real() const {
    loader_->load();
    return UIHost::current();
  }

  std::shared_ptr<Loader> loader_;
};

class DeferredScreens final : public Screens {
 public:
  explicit DeferredScreens(std::shared_ptr<Loader> loader) : loader_(std::move(loader)) {}

  std::vector<Screen> list() const override { return real()->list(); }
  std::optional<Screen> main() const override { return real()->main(); }
  std::optional<Point> pointer() const override { return real()->pointer(); }

 private:
  std::shared_ptr<Screens> real() const {
    loader_->load();
    return services().screens;
  }

  std::shared_ptr<Loader> loader_;
};

}  // namespace

WindowHostStart deferWindowHost(std::function<void(const std::string& problem)> unavailable) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  if (auto missing = missingModule(kWindowHostModule); !missing.empty())
    return {false, "the window module cannot be loaded: " + missing, true};
  auto loader = std::make_shared<Loader>(std::move(unavailable));
  installWindowHost({std::make_shared<DeferredUI>(loader), std::make_shared<DeferredScreens>(loader), {}});
  return {true, {}, false};
}

}  // namespace vd::platform
