#include "common/MainQueue.h"
#include "platform/ui/FrameAutosave.h"
#include "platform/ui/ScreenFrames.h"
#include "platform/ui/gtk/GtkParts.h"

#include <map>

namespace vd::platform::gtkhost {

namespace {

class GtkWebWindow;

// The page's messages arrive on the view's content manager, one signal detail per name.
struct MessageHandlerBox {
  ScriptMessageHandler handler;
};

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* box = static_cast<MessageHandlerBox*>(data);
  Json body = jsonFromJS(webkit_javascript_result_get_js_value(result));
  if (box->handler) box->handler(body);
}

void dropHandlerBox(gpointer data, GClosure*) { delete static_cast<MessageHandlerBox*>(data); }

struct EvaluationBox {
  std::function<void(ScriptAnswer)> done;
};

void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvaluationBox> box(static_cast<EvaluationBox*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  ScriptAnswer answer;
  if (value) {
    answer.ok = true;
    answer.value = jsonFromJS(value);
    g_object_unref(value);
  } else {
    answer.error = error ? error->message : "the script did not answer";
  }
  if (error) g_error_free(error);
  if (box->done) box->done(std::move(answer));
}

// The views not yet destroyed, oldest first, and whether the web process of each has ended
// (main thread).
struct OpenView {
  WebKitWebView* view;
  bool ended = false;
};

std::vector<OpenView>& openViews() {
  static auto* views = new std::vector<OpenView>;
  return *views;
}

void forgetView(WebKitWebView* view) {
  std::erase_if(openViews(), [view](const OpenView& open) { return open.view == view; });
}

// The view a new one is related to, so that it joins its web process: the oldest whose process
// runs. None when every open view's process has ended: the new view starts a process, which the
// views made after it then join.
WebKitWebView* runningRelation() {
  for (const auto& open : openViews())
    if (!open.ended) return open.view;
  return nullptr;
}

// The settings every view is made with. Pages are painted into one backing store per view, not
// composited in layers on GL: where GL is drawn in software, each drawn page's layer textures and
// painting caches cost the web process about 175 MB, and the backing store a few. The pages draw
// documents, not animations or 3D, so compositing buys them nothing. Given at construction: a
// view whose policy changes afterwards is moved to a web process of its own.
WebKitSettings* viewSettings() {
  static auto* settings = webkit_settings_new_with_settings("hardware-acceleration-policy",
                                                            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  return settings;
}

// A destroyed view's page is closed: a view related to it would start a web process of its own.
void onViewDestroyed(GtkWidget* view, gpointer) { forgetView(WEBKIT_WEB_VIEW(view)); }

// One page: a WebKit view, replaced by a new one when its page comes back after its web process
// ended. WebKit would start a process of its own for a reloaded view whose process ended (a view's
// relation counts only when it is made), so the page comes back in a new view related to the
// running ones, and all of them in one process again.
class GtkView final : public WebView {
 public:
  GtkView(WebKitWebContext* context, bool clear) : context_(context), clear_(clear) {
    // Each view keeps its own content manager, so its own message handlers; a view made in place
    // of another takes it over.
    content_ = webkit_user_content_manager_new();
    makeView();
  }

  ~GtkView() override {
    forgetView(view_);
    g_signal_handlers_disconnect_by_data(view_, this);
    for (auto id : messageSignals_) g_signal_handler_disconnect(content_, id);
    g_object_unref(view_);
    g_object_unref(content_);
  }

  GtkWidget* widget() { return GTK_WIDGET(view_); }

  void load(const std::string& url, double timeoutSeconds) override {
    lastURL_ = url;
    lastTimeout_ = timeoutSeconds;
    if (ended_) return comeBack(url, timeoutSeconds);
    webkit_web_view_load_uri(view_, url.c_str());
    const uint64_t serial = ++loadSerial_;
    if (timeoutSeconds <= 0) return;
    std::weak_ptr<bool> alive = alive_;
    MainQueue::after(secs(timeoutSeconds), [this, alive, serial, url] {
      if (alive.expired() || serial != loadSerial_ || !webkit_web_view_is_loading(view_)) return;
      webkit_web_view_stop_loading(view_);
      if (events_.loadFailed) events_.loadFailed(url, "The page did not load in time.");
    });
  }

  void reload() override {
    if (ended_) return comeBack(url(), lastTimeout_);
    ++loadSerial_;
    webkit_web_view_reload(view_);
  }
  void stopLoading() override {
    ++loadSerial_;
    webkit_web_view_stop_loading(view_);
  }
  std::string url() const override {
    const gchar* uri = webkit_web_view_get_uri(view_);
    return uri && *uri ? uri : lastURL_;
  }
  void setEvents(WebViewEvents events) override { events_ = std::move(events); }

  void addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) override {
    std::string signal = "script-message-received::" + name;
    messageSignals_.push_back(g_signal_connect_data(content_, signal.c_str(), G_CALLBACK(onScriptMessage),
                                                    new MessageHandlerBox{std::move(handler)}, dropHandlerBox,
                                                    GConnectFlags(0)));
    webkit_user_content_manager_register_script_message_handler(content_, name.c_str());
  }

  void evaluate(const std::string& script, std::function<void(ScriptAnswer)> done) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        onEvaluated, new EvaluationBox{std::move(done)});
  }

  void runEditingCommand(EditingCommand command) override {
    const char* name = command == EditingCommand::cut    ? WEBKIT_EDITING_COMMAND_CUT
                       : command == EditingCommand::copy ? WEBKIT_EDITING_COMMAND_COPY
                                                         : WEBKIT_EDITING_COMMAND_PASTE;
    webkit_web_view_execute_editing_command(view_, name);
  }

 private:
  void makeView() {
    WebKitWebView* relation = runningRelation();
    GObject* made = relation ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relation, "settings",
                                                     viewSettings(), "user-content-manager", content_, nullptr))
                             : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings",
                                                     viewSettings(), "user-content-manager", content_, nullptr));
    view_ = WEBKIT_WEB_VIEW(made);
    g_object_ref_sink(view_);
    openViews().push_back({view_});
    g_signal_connect(view_, "destroy", G_CALLBACK(onViewDestroyed), nullptr);
    if (clear_) {
      GdkRGBA none{0, 0, 0, 0};
      webkit_web_view_set_background_color(view_, &none);
    }
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onTerminated), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  }

  // Loads `url` into a new view in place of the one whose process ended. Later, not at once: every
  // view of the ended process hears of the end first, so none of them is taken for a running one.
  void comeBack(const std::string& url, double timeoutSeconds) {
    ++loadSerial_;
    comeBackURL_ = url;
    comeBackTimeout_ = timeoutSeconds;
    if (comingBack_) return;
    comingBack_ = true;
    std::weak_ptr<bool> alive = alive_;
    MainQueue::async([this, alive] {
      if (alive.expired()) return;
      comingBack_ = false;
      // A view whose window is gone comes back nowhere.
      if (!gtk_widget_get_parent(widget())) return;
      replaceView();
      load(comeBackURL_, comeBackTimeout_);
    });
  }

  void replaceView() {
    WebKitWebView* old = view_;
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(old));
    const bool focused = gtk_widget_has_focus(GTK_WIDGET(old));
    g_signal_handlers_disconnect_by_data(old, this);
    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(old));
    gtk_widget_destroy(GTK_WIDGET(old));
    g_object_unref(old);
    ended_ = false;
    makeView();
    gtk_container_add(GTK_CONTAINER(parent), widget());
    gtk_widget_show(widget());
    if (focused) gtk_widget_grab_focus(widget());
  }

  static void onTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    self->ended_ = true;
    for (auto& open : openViews())
      if (open.view == view) open.ended = true;
    if (auto handler = self->events_.processTerminated) handler();
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    // A cancelled load is the program's own doing (a stop, a newer load in its place, or a
    // navigation its policy ignored).
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
      return FALSE;
    if (auto handler = self->events_.loadFailed) handler(uri ? uri : "", error ? error->message : "");
    return FALSE;  // the view shows its own empty state
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A finished load no longer needs its time-out.
    if (event == WEBKIT_LOAD_FINISHED) ++static_cast<GtkView*>(data)->loadSerial_;
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    if (!self->events_.decidePolicy) return FALSE;
    Navigation navigation;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      navigation.kind = Navigation::Kind::response;
      WebKitURIResponse* r = webkit_response_policy_decision_get_response(response);
      navigation.url = webkit_uri_response_get_uri(r) ? webkit_uri_response_get_uri(r) : "";
      navigation.mimeType = webkit_uri_response_get_mime_type(r) ? webkit_uri_response_get_mime_type(r) : "";
      navigation.mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(response);
      navigation.httpStatus = int(webkit_uri_response_get_status_code(r));
    } else {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      navigation.kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? Navigation::Kind::newWindow
                                                                             : Navigation::Kind::action;
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      navigation.url = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
      navigation.userGesture = webkit_navigation_action_is_user_gesture(action);
      navigation.mainFrame = webkit_navigation_action_get_frame_name(action) == nullptr;
    }
    if (self->events_.decidePolicy(navigation) == NavigationPolicy::ignore) webkit_policy_decision_ignore(decision);
    else webkit_policy_decision_use(decision);
    return TRUE;
  }

  WebKitWebContext* context_;
  const bool clear_;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool ended_ = false;          // the view's web process ended; it shows nothing
  bool comingBack_ = false;     // a new view is to be made in its place
  std::string comeBackURL_;
  double comeBackTimeout_ = 60;
  std::string lastURL_;
  double lastTimeout_ = 60;
  WebViewEvents events_;
  std::vector<gulong> messageSignals_;
  uint64_t loadSerial_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class GtkWebWindow final : public WebWindow, public std::enable_shared_from_this<GtkWebWindow> {
 public:
  GtkWebWindow(WebKitWebContext* context, const WebWindowOptions& options)
      : floating_(options.kind == WebWindowOptions::Kind::floating),
        title_(options.title),
        view_(std::make_unique<GtkView>(context, floating_)) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref(window_);
    gtk_window_set_title(window_, title_.c_str());
    gtk_window_set_default_size(window_, int(options.size.width), int(options.size.height));
    if (options.minSize.width > 0 || options.minSize.height > 0) {
      GdkGeometry hints{};
      hints.min_width = int(options.minSize.width);
      hints.min_height = int(options.minSize.height);
      gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (floating_) makeFloating();
    gtk_container_add(GTK_CONTAINER(window_), view_->widget());
    g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(window_, "realize", G_CALLBACK(onRealize), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(onActiveChanged), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
  }

  ~GtkWebWindow() override {
    if (!window_) return;
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }

  GtkWindow* gtkWindow() { return window_; }

  WebView& webView() override { return *view_; }

  void setTitle(const std::string& title) override {
    title_ = title;
    showTitle();
  }

  void setDocumentEdited(bool edited) override {
    edited_ = edited;
    showTitle();
  }

  Rect frame() const override {
    if (!window_) return {};
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &w, &h);
    return bottomLeftFrame(Rect{double(x), double(y), double(w), double(h)}, primaryArea());
  }

  void setFrame(const Rect& frame) override {
    if (!window_) return;
    Rect x = xFrame(frame, primaryArea());
    gtk_window_move(window_, int(x.x), int(x.y));
    gtk_window_resize(window_, std::max(1, int(x.width)), std::max(1, int(x.height)));
  }

  void center() override {
    if (!window_) return;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window_)))
      monitor = gdk_display_get_monitor_at_window(display, own);
    if (!monitor) monitor = primaryMonitor(display);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    gtk_window_move(window_, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
  }

  bool autosaveFrame(const std::string& name, Defaults& store) override {
    autosaveName_ = name;
    autosaveStore_ = &store;
    auto saved = savedFrame(store, name);
    if (saved) setFrame(*saved);
    return saved.has_value();
  }

  void present() override {
    if (!window_) return;
    gtk_widget_show_all(GTK_WIDGET(window_));
    if (floating_) return;
    gtk_window_present(window_);
  }

  void orderOut() override {
    if (window_) gtk_widget_hide(GTK_WIDGET(window_));
  }

  void miniaturize() override {
    if (window_) gtk_window_iconify(window_);
  }

  void zoom() override {
    if (!window_) return;
    if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
  }

  bool isVisible() const override { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }

  void close() override {
    if (!window_) return;
    auto keep = shared_from_this();  // the closed handler may drop the owner's last reference
    GtkWindow* window = window_;
    window_ = nullptr;
    g_signal_handlers_disconnect_by_data(window, this);
    gtk_widget_hide(GTK_WIDGET(window));
    if (auto closed = std::move(closed_)) closed();
    gtk_widget_destroy(GTK_WIDGET(window));
    g_object_unref(window);
  }

  void setClosedHandler(std::function<void()> closed) override { closed_ = std::move(closed); }
  void setShouldCloseHandler(std::function<bool()> shouldClose) override { shouldClose_ = std::move(shouldClose); }
  void setActivatedHandler(std::function<void()> activated) override { activated_ = std::move(activated); }

  void setInputShape(const std::optional<std::vector<Rect>>& rects) override {
    inputShape_ = rects;
    applyInputShape();
  }

  void setShape(const std::optional<std::vector<Rect>>& rects) override {
    shape_ = rects;
    applyShape();
  }

  bool showsThrough() const override { return clear_; }

  void makeKey() override {
    if (!window_) return;
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
    gtk_widget_grab_focus(view_->widget());
  }

  void setKeyHandler(std::function<bool(const KeyPress&)> handler) override { keys_ = std::move(handler); }

 private:
  void makeFloating() {
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_keep_above(window_, TRUE);
    gtk_window_stick(window_);
    gtk_window_set_skip_taskbar_hint(window_, TRUE);
    gtk_window_set_skip_pager_hint(window_, TRUE);
    gtk_window_set_focus_on_map(window_, FALSE);
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_UTILITY);
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
      gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
      clear_ = true;
    }
  }

  void showTitle() {
    if (window_) gtk_window_set_title(window_, shownTitle(title_, edited_).c_str());
  }

  static cairo_region_t* regionOf(const std::vector<Rect>& rects) {
    cairo_region_t* region = cairo_region_create();
    for (const auto& rect : rects) {
      const Rect r = rect.roundedOut();
      cairo_rectangle_int_t cr{int(r.x), int(r.y), int(r.width), int(r.height)};
      cairo_region_union_rectangle(region, &cr);
    }
    return region;
  }

  void applyShape() {
    if (!window_) return;
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdkWindow) return;  // applied on realize
    cairo_region_t* region = shape_ ? regionOf(*shape_) : nullptr;
    gdk_window_shape_combine_region(gdkWindow, region, 0, 0);
    if (region) cairo_region_destroy(region);
  }

  void applyInputShape() {
    if (!window_) return;
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdkWindow) return;  // applied on realize
    if (!inputShape_) {
      gdk_window_input_shape_combine_region(gdkWindow, nullptr, 0, 0);
      return;
    }
    cairo_region_t* region = regionOf(*inputShape_);
    gdk_window_input_shape_combine_region(gdkWindow, region, 0, 0);
    cairo_region_destroy(region);
  }

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    if (!self->shouldClose_ || self->shouldClose_()) self->close();
    return TRUE;
  }

  static gboolean onConfigure(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    if (self->autosaveStore_) saveFrame(*self->autosaveStore_, self->autosaveName_, self->frame());
    return FALSE;
  }

  static void onRealize(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    self->applyInputShape();
    self->applyShape();
  }

  // The key as the layer reads it: the character of the key without any modifier (so Shift-W
  // still reads "w"), lower-cased; Ctrl stands for Command, Alt for Option, Super for Control.
  static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    if (!self->keys_) return FALSE;
    guint base = event->keyval;
    gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        event->hardware_keycode, GdkModifierType(0), 0, &base, nullptr, nullptr,
                                        nullptr);
    KeyPress key;
    if (gunichar c = gdk_keyval_to_unicode(gdk_keyval_to_lower(base)); c) {
      char utf8[8] = {};
      key.characters.assign(utf8, size_t(g_unichar_to_utf8(g_unichar_tolower(c), utf8)));
    }
    key.command = event->state & GDK_CONTROL_MASK;
    key.option = event->state & GDK_MOD1_MASK;
    key.control = event->state & (GDK_SUPER_MASK | GDK_MOD4_MASK);
    key.shift = event->state & GDK_SHIFT_MASK;
    return self->keys_(key) ? TRUE : FALSE;
  }

  static void onActiveChanged(GtkWindow* window, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    if (!gtk_window_is_active(window)) return;
    // A copy: the handler may replace itself.
    if (auto activated = self->activated_) activated();
  }

  bool floating_;
  std::string title_;
  bool edited_ = false;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<GtkView> view_;
  std::function<void()> closed_;
  std::function<bool()> shouldClose_;
  std::function<void()> activated_;
  std::string autosaveName_;
  Defaults* autosaveStore_ = nullptr;
  std::optional<std::vector<Rect>> inputShape_;
  std::optional<std::vector<Rect>> shape_;
  bool clear_ = false;  // a floating panel whose clear parts show through
  std::function<bool(const KeyPress&)> keys_;
};

}  // namespace

std::shared_ptr<WebWindow> makeWebWindow(WebKitWebContext* context, const WebWindowOptions& options) {
  return std::make_shared<GtkWebWindow>(context, options);
}

GtkWindow* gtkWindowOf(WebWindow& window) {
  auto* own = dynamic_cast<GtkWebWindow*>(&window);
  return own ? own->gtkWindow() : nullptr;
}

}  // namespace vd::platform::gtkhost
