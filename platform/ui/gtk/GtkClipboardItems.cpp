#include "platform/ui/gtk/GtkParts.h"

#include <vector>

namespace vd::platform::gtkhost {

namespace {

// The items this process serves while it owns the selection.
struct Served {
  GtkClipboardItems* owner;
  std::map<std::string, std::string> items;
};

}  // namespace

GtkClipboardItems::GtkClipboardItems() : clipboard_(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) {
  ownerChange_ = g_signal_connect(clipboard_, "owner-change", G_CALLBACK(onOwnerChange), this);
}

GtkClipboardItems::~GtkClipboardItems() {
  g_signal_handler_disconnect(clipboard_, ownerChange_);
  if (owned_) gtk_clipboard_clear(clipboard_);
}

void GtkClipboardItems::setItems(const std::map<std::string, std::string>& items) {
  std::vector<GtkTargetEntry> targets;
  for (const auto& entry : items) targets.push_back({const_cast<gchar*>(entry.first.c_str()), 0, 0});
  auto* served = new Served{this, items};
  // Replacing our own items clears the old ones first (onClear), so ownership is marked after.
  if (!gtk_clipboard_set_with_data(clipboard_, targets.data(), guint(targets.size()), onGet, onClear, served)) {
    delete served;
    return;
  }
  owned_ = true;
  ++changes_;
}

std::optional<std::string> GtkClipboardItems::item(const std::string& type) {
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard_, gdk_atom_intern(type.c_str(), FALSE));
  if (!data) return std::nullopt;
  std::optional<std::string> bytes;
  gint length = gtk_selection_data_get_length(data);
  if (length >= 0) {
    const guchar* raw = gtk_selection_data_get_data(data);
    bytes = raw ? std::string(reinterpret_cast<const char*>(raw), size_t(length)) : std::string();
  }
  gtk_selection_data_free(data);
  return bytes;
}

void GtkClipboardItems::onGet(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  auto* served = static_cast<Served*>(data);
  GdkAtom target = gtk_selection_data_get_target(selection);
  gchar* name = gdk_atom_name(target);
  auto it = served->items.find(name ? name : "");
  g_free(name);
  if (it == served->items.end()) return;
  gtk_selection_data_set(selection, target, 8, reinterpret_cast<const guchar*>(it->second.data()),
                         gint(it->second.size()));
}

// Our items are gone: replaced by our own, or another program took the clipboard. The X server
// may report that new owner before or after this; counting both only moves the count further.
void GtkClipboardItems::onClear(GtkClipboard*, gpointer data) {
  auto* served = static_cast<Served*>(data);
  served->owner->owned_ = false;
  ++served->owner->changes_;
  delete served;
}

// The X server reports every new owner, our own setItems too; that one was counted already.
void GtkClipboardItems::onOwnerChange(GtkClipboard*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkClipboardItems*>(data);
  if (!self->owned_) ++self->changes_;
}

}  // namespace vd::platform::gtkhost
