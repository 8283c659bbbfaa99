/*
 * Builds a window with a text, a row of buttons and a read-only log below them, all laid out once
 * from the spec. A click reaches the program through a heap box that belongs to the button's
 * signal connection. Log lines go through a separate shared object, which callers may keep longer
 * than the window. The window is built hidden and appears with present(); closing hides it, and
 * only the destructor destroys it.
 */
#include "platform/ui/gtk/GtkParts.h"

namespace vd::platform::gtkhost {

namespace {

class TextLogView final : public LogView {
 public:
  // Holds its own reference, so the widget's memory stays valid for a caller that keeps the log
  // after the window is destroyed.
  explicit TextLogView(GtkTextView* view) : view_(GTK_TEXT_VIEW(g_object_ref(view))) {}
  ~TextLogView() override { g_object_unref(view_); }

  void appendLine(const std::string& line) override {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    // The text goes in as given, with no line break added; GTK expects it to be valid UTF-8.
    gtk_text_buffer_insert(buffer, &end, line.data(), int(line.size()));
    GtkTextMark* mark = gtk_text_buffer_get_insert(buffer);
    gtk_text_buffer_get_end_iter(buffer, &end);
    // Moves the insert mark to the new end, which the scroll below follows. It also drops a
    // selection the user has made in the log.
    gtk_text_buffer_place_cursor(buffer, &end);
    gtk_text_view_scroll_mark_onscreen(view_, mark);
  }

 private:
  GtkTextView* view_;
};

// One per button, made when its signal is connected and freed by dropAction.
struct ButtonAction {
  std::function<void()> action;
};

void onClicked(GtkButton*, gpointer data) {
  auto* box = static_cast<ButtonAction*>(data);
  if (box->action) box->action();
}

// GLib calls this when the connection's closure goes away, at the latest with the button, so
// nobody else may delete the box.
void dropAction(gpointer data, GClosure*) { delete static_cast<ButtonAction*>(data); }

class GtkStatus final : public StatusWindow {
 public:
  explicit GtkStatus(const StatusWindowSpec& spec) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // GTK owns the reference from gtk_window_new; this second one keeps window_ valid until the
    // destructor gives it up.
    g_object_ref(window_);
    gtk_window_set_title(window_, spec.title.c_str());
    gtk_window_set_default_size(window_, int(spec.size.width), int(spec.size.height));
    GdkGeometry hints{};
    hints.min_width = int(spec.minSize.width);
    hints.min_height = int(spec.minSize.height);
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    // Closing only hides it, so it comes back unchanged.
    g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 20);
    gtk_container_add(GTK_CONTAINER(window_), box);

    GtkWidget* label = gtk_label_new(spec.text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);  // wrap at the window's width
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    for (const auto& spec_button : spec.buttons) {
      GtkWidget* button = gtk_button_new_with_label(spec_button.title.c_str());
      if (!spec_button.toolTip.empty()) gtk_widget_set_tooltip_text(button, spec_button.toolTip.c_str());
      g_signal_connect_data(button, "clicked", G_CALLBACK(onClicked), new ButtonAction{spec_button.action},
                            dropAction, GConnectFlags(0));
      // Packed before the default is set: the button must already be inside the window to take its
      // focus.
      gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
      if (spec_button.isDefault) {
        // GTK refuses a default widget that lacks this flag, so it comes first. If several buttons
        // are marked default, the last one wins.
        gtk_widget_set_can_default(button, TRUE);
        gtk_window_set_default(window_, button);
        gtk_widget_grab_focus(button);
      }
      // Kept in the order of the spec, which is the index setButtonTitle() takes. The pointers are
      // borrowed: the row owns the buttons.
      buttons_.push_back(GTK_BUTTON(button));
    }

    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
    GtkWidget* text = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(text), TRUE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
    gtk_container_add(GTK_CONTAINER(scroll), text);
    // The log alone expands, so it takes the height the window gains.
    gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
    // Shows the contents but not the window itself, which waits for present().
    gtk_widget_show_all(box);
    log_ = std::make_shared<TextLogView>(GTK_TEXT_VIEW(text));
  }

  ~GtkStatus() override {
    // Destroying comes before the unref: it takes the window off GTK's list of toplevels and frees
    // the buttons with their boxes, which dropping our reference alone would not do.
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }

  void present() override {
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_present(window_);
  }
  bool isVisible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
  void setButtonTitle(size_t index, const std::string& title) override {
    // An index past the last button is ignored.
    if (index < buttons_.size()) gtk_button_set_label(buttons_[index], title.c_str());
  }
  std::shared_ptr<LogView> logView() override { return log_; }

 private:
  GtkWindow* window_;
  std::vector<GtkButton*> buttons_;
  std::shared_ptr<TextLogView> log_;
};

}  // namespace

std::shared_ptr<StatusWindow> makeStatusWindow(const StatusWindowSpec& spec) {
  return std::make_shared<GtkStatus>(spec);
}

}  // namespace vd::platform::gtkhost
