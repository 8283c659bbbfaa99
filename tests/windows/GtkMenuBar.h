// Finds the GTK host's windows and the menu bar it puts at the top of a window, by their titles
// and labels, for tests that read the bar back.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vd::test {

// This process's toplevel window titled `title`; null when there is none.
inline GtkWindow* toplevelTitled(const std::string& title) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next) {
    const gchar* t = gtk_window_get_title(GTK_WINDOW(w->data));
    if (t && title == t) found = GTK_WINDOW(w->data);
  }
  g_list_free(windows);
  return found;
}

// The menu bar at the top of `window`; null when it has none.
inline GtkWidget* menuBarOf(GtkWindow* window) {
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  if (!GTK_IS_BOX(box)) return nullptr;
  GList* rows = gtk_container_get_children(GTK_CONTAINER(box));
  GtkWidget* bar = rows ? GTK_WIDGET(rows->data) : nullptr;
  g_list_free(rows);
  return GTK_IS_MENU_BAR(bar) ? bar : nullptr;
}

// The menu item labelled `label` in the bar or menu `shell`; null when there is none.
inline GtkWidget* childLabelled(GtkWidget* shell, const std::string& label) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) {
    if (!GTK_IS_MENU_ITEM(c->data)) continue;
    const gchar* l = gtk_menu_item_get_label(GTK_MENU_ITEM(c->data));
    if (l && label == l) found = GTK_WIDGET(c->data);
  }
  g_list_free(children);
  return found;
}

// The label inside a menu item (the item's own child or deeper); null when there is none.
inline GtkWidget* labelIn(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = labelIn(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// The item `title` of the menu `menu` in the bar at the top of `window`.
inline GtkWidget* menuItem(GtkWindow* window, const std::string& menu, const std::string& title) {
  GtkWidget* bar = menuBarOf(window);
  GtkWidget* top = bar ? childLabelled(bar, menu) : nullptr;
  GtkWidget* submenu = top ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)) : nullptr;
  return submenu ? childLabelled(submenu, title) : nullptr;
}

}  // namespace vd::test
