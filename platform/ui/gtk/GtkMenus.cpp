#include "platform/ui/gtk/GtkParts.h"

#include "common/Text.h"

#include <string>

namespace vd::platform::gtkhost {

namespace {

constexpr const char* kPrefix = "menu";
constexpr const char* kShownKey = "vd-menu-bar";
constexpr const char* kWindowAction = "window";

// The action name of the item at `index` of the flattened bar: ids the program chose may hold
// characters a GAction name cannot ("copy:"), so the names are the items' places.
std::string actionName(size_t index) { return "item-" + std::to_string(index); }

// Which item a signal or an accelerator belongs to.
struct ItemBox {
  GtkMenus* menus;
  size_t index;
};

void dropItemBox(gpointer data, GClosure*) { delete static_cast<ItemBox*>(data); }

// A label as it stands: a menu built from a model reads "_" as the mark of a mnemonic, and file
// names hold them.
std::string literalLabel(const std::string& title) { return replaceAll(title, "_", "__"); }

}  // namespace

GtkMenus::GtkMenus()
    : model_(g_menu_new()),
      actions_(g_simple_action_group_new()),
      accels_(gtk_accel_group_new()),
      windowsSection_(g_menu_new()),
      windowAction_(g_simple_action_new_stateful(kWindowAction, G_VARIANT_TYPE_STRING, g_variant_new_string(""))) {
  g_signal_connect(windowAction_, "activate", G_CALLBACK(onWindowChosen), this);
  g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(windowAction_));
}

GtkMenus::~GtkMenus() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    g_signal_handlers_disconnect_by_data(w->data, this);
    if (auto* bar = g_object_get_data(G_OBJECT(w->data), kShownKey)) g_signal_handlers_disconnect_by_data(bar, this);
  }
  g_list_free(windows);
  clear();
  g_signal_handlers_disconnect_by_data(windowAction_, this);
  g_object_unref(windowAction_);
  g_object_unref(windowsSection_);
  g_object_unref(accels_);
  g_object_unref(actions_);
  g_object_unref(model_);
}

void GtkMenus::clear() {
  for (GClosure* closure : closures_) gtk_accel_group_disconnect(accels_, closure);
  closures_.clear();
  for (size_t i = 0; i < items_.size(); ++i) g_action_map_remove_action(G_ACTION_MAP(actions_), actionName(i).c_str());
  items_.clear();
  fixedItems_ = 0;
  for (auto& [title, holder] : filled_) g_object_unref(holder);
  filled_.clear();
  g_menu_remove_all(model_);
}

void GtkMenus::set(MenuBar bar, MenuHandlers handlers) {
  clear();
  handlers_ = std::move(handlers);
  for (const auto& menu : bar) {
    GMenu* built = build(menu.items);
    if (menu.listsWindows) g_menu_append_section(built, nullptr, G_MENU_MODEL(windowsSection_));
    g_menu_append_submenu(model_, menu.title.c_str(), G_MENU_MODEL(built));
    g_object_unref(built);
  }
  fixedItems_ = items_.size();
  fill();
  refresh();
}

void GtkMenus::fill() {
  for (size_t i = fixedItems_; i < items_.size(); ++i)
    g_action_map_remove_action(G_ACTION_MAP(actions_), actionName(i).c_str());
  items_.resize(fixedItems_);
  for (const auto& [title, holder] : filled_) {
    std::vector<MenuItem> items;
    if (handlers_.fill) items = handlers_.fill(title);
    // A filled submenu holds no further filled ones (building them would grow filled_ here).
    for (auto& item : items) item.filledOnOpen = false;
    g_menu_remove_all(holder);
    // The built menu's sections go straight into the holder: GTK draws no line between
    // sections nested deeper.
    GMenu* built = build(items, false);
    for (gint i = 0; i < g_menu_model_get_n_items(G_MENU_MODEL(built)); ++i) {
      GMenuItem* section = g_menu_item_new_from_model(G_MENU_MODEL(built), i);
      g_menu_append_item(holder, section);
      g_object_unref(section);
    }
    g_object_unref(built);
  }
}

// A menu of `items`; separators split it into sections, which GTK draws with a line between.
GMenu* GtkMenus::build(const std::vector<MenuItem>& items, bool withKeys) {
  GMenu* menu = g_menu_new();
  GMenu* section = g_menu_new();
  auto closeSection = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const auto& item : items) {
    if (item.isSeparator()) {
      closeSection();
      continue;
    }
    if (item.filledOnOpen) {
      GMenu* holder = g_menu_new();
      g_menu_append_submenu(section, literalLabel(item.title).c_str(), G_MENU_MODEL(holder));
      filled_.emplace_back(item.title, holder);
      continue;
    }
    if (!item.submenu.empty()) {
      GMenu* submenu = build(item.submenu, withKeys);
      g_menu_append_submenu(section, literalLabel(item.title).c_str(), G_MENU_MODEL(submenu));
      g_object_unref(submenu);
      continue;
    }
    // Every item gets an action, also one that can never be chosen ("No Recent Files"): GTK draws
    // an item without an action as if it were enabled.
    GMenuItem* entry = g_menu_item_new(literalLabel(item.title).c_str(), nullptr);
    const size_t index = items_.size();
    items_.push_back(item);
    const std::string name = actionName(index);
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    g_signal_connect_data(action, "activate", G_CALLBACK(onActivate), new ItemBox{this, index}, dropItemBox,
                          GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(action));
    g_object_unref(action);
    g_menu_item_set_detailed_action(entry, (std::string(kPrefix) + "." + name).c_str());
    if (withKeys) connectAccelerator(entry, item, index);
    g_menu_append_item(section, entry);
    g_object_unref(entry);
  }
  closeSection();
  g_object_unref(section);
  return menu;
}

void GtkMenus::connectAccelerator(GMenuItem* entry, const MenuItem& item, size_t index) {
  const std::string accelerator = acceleratorFor(item.key);
  guint key = 0;
  GdkModifierType modifiers{};
  if (!accelerator.empty()) gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
  if (key == 0) return;
  // Shown beside the title; the accelerator group below makes the key work.
  g_menu_item_set_attribute(entry, "accel", "s", accelerator.c_str());
  GClosure* closure = g_cclosure_new(G_CALLBACK(onAccelerator), new ItemBox{this, index}, dropItemBox);
  gtk_accel_group_connect(accels_, key, modifiers, GTK_ACCEL_VISIBLE, closure);
  closures_.push_back(closure);
}

void GtkMenus::show(GtkWindow* window) {
  if (!window || g_object_get_data(G_OBJECT(window), kShownKey)) return;
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* bar = gtk_menu_bar_new_from_model(G_MENU_MODEL(model_));
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  if (content) {
    g_object_ref(content);
    gtk_container_remove(GTK_CONTAINER(window), content);
    gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
    g_object_unref(content);
  }
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(box);
  gtk_widget_insert_action_group(GTK_WIDGET(window), kPrefix, G_ACTION_GROUP(actions_));
  gtk_window_add_accel_group(window, accels_);
  g_object_set_data(G_OBJECT(window), kShownKey, bar);
  // Validation before a menu opens (a click on the bar, or F10) and before a key equivalent.
  g_signal_connect_swapped(bar, "button-press-event", G_CALLBACK(onBarPress), this);
  g_signal_connect_swapped(window, "key-press-event", G_CALLBACK(onKey), this);
  refresh();
}

void GtkMenus::list(std::vector<ListedWindow> windows) {
  std::string front;
  for (const auto& window : windows)
    if (window.front) front = window.action;
  auto sameItems = [&] {
    if (windows.size() != windows_.size()) return false;
    for (size_t i = 0; i < windows.size(); ++i)
      if (windows[i].title != windows_[i].title || windows[i].action != windows_[i].action) return false;
    return true;
  };
  // Only the mark moves when only the front window changed: the items, maybe the very one chosen
  // just now, stay.
  if (!sameItems()) {
    g_menu_remove_all(windowsSection_);
    for (size_t i = 0; i < windows.size(); ++i) {
      GMenuItem* entry = g_menu_item_new(literalLabel(windows[i].title).c_str(), nullptr);
      g_menu_item_set_action_and_target_value(entry, (std::string(kPrefix) + "." + kWindowAction).c_str(),
                                              g_variant_new_string(windows[i].action.c_str()));
      g_menu_append_item(windowsSection_, entry);
      g_object_unref(entry);
    }
  }
  windows_ = std::move(windows);
  g_simple_action_set_state(windowAction_, g_variant_new_string(front.c_str()));
}

void GtkMenus::refresh() {
  for (size_t i = 0; i < items_.size(); ++i) {
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(actions_), actionName(i).c_str());
    if (action) g_simple_action_set_enabled(G_SIMPLE_ACTION(action), handlers_.enables(items_[i]));
  }
}

bool GtkMenus::choose(size_t index) {
  if (index >= items_.size() || !handlers_.enables(items_[index])) return false;
  // Copies: the program may replace the menu bar from its callback.
  auto chosen = handlers_.chosen;
  const std::string action = items_[index].action;
  if (chosen) chosen(action);
  return true;
}

void GtkMenus::onActivate(GSimpleAction*, GVariant*, gpointer data) {
  auto* box = static_cast<ItemBox*>(data);
  box->menus->choose(box->index);
}

// A disabled item's key is not taken: it goes on to the focused page.
gboolean GtkMenus::onAccelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* box = static_cast<ItemBox*>(data);
  return box->menus->choose(box->index);
}

void GtkMenus::onWindowChosen(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<GtkMenus*>(data);
  const std::string action = parameter ? g_variant_get_string(parameter, nullptr) : "";
  // Only a window still listed: the list may have changed while the menu was open.
  for (const auto& window : self->windows_) {
    if (window.action != action) continue;
    const MenuItem item{window.title, window.action, KeyEquivalent{""}};
    // Copies: bringing the window forward lists the windows again.
    auto chosen = self->handlers_.chosen;
    if (chosen && self->handlers_.enables(item)) chosen(item.action);
    return;
  }
}

gboolean GtkMenus::onInput(gpointer data) {
  static_cast<GtkMenus*>(data)->refresh();
  return FALSE;
}

gboolean GtkMenus::onBarPress(gpointer data) {
  static_cast<GtkMenus*>(data)->fill();
  return onInput(data);
}

// F10 opens the bar from the keyboard; other keys only need the enabled states.
gboolean GtkMenus::onKey(gpointer data, GdkEventKey* event) {
  if (event->keyval == GDK_KEY_F10) static_cast<GtkMenus*>(data)->fill();
  return onInput(data);
}

}  // namespace vd::platform::gtkhost
