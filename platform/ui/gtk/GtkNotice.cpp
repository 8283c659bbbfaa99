/*
 * Shows a notice as a small self-drawn popup window and measures text for its layout beforehand.
 * The caller measures the text, works out the frames, and passes them in a spec; the window then
 * paints a rounded panel and the text inside the given text frame. Measuring and painting share
 * one layout builder, so both break lines alike when given the same width. Closing or destroying
 * the notice removes the window.
 */
#include "platform/ui/ScreenFrames.h"
#include "platform/ui/gtk/GtkParts.h"

#include <cmath>

namespace vd::platform::gtkhost {

namespace {

// One layout makes both the measure and the drawing, so the text fits the panel it was
// measured for.
PangoLayout* layoutFor(PangoContext* context, const std::string& text, double fontSize, double maxWidth) {
  // The caller owns the returned layout and must unref it.
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  // An absolute size is in device units, not points, so the screen's DPI does not change it. Pango
  // counts in 1/1024 units: 13 becomes 13312.
  pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  // Zero or less leaves the width unset, so only line breaks in the text itself start a new line.
  if (maxWidth > 0) pango_layout_set_width(layout, int(maxWidth * PANGO_SCALE));
  pango_layout_set_text(layout, text.data(), int(text.size()));
  return layout;
}

class GtkNotice final : public NoticePanel {
 public:
  GtkNotice(const NoticeSpec& spec, std::function<void()> clicked) : spec_(spec), clicked_(std::move(clicked)) {
    // A popup window: the window manager leaves it where it is put, above the others, and it
    // never takes the focus.
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_POPUP));
    // GTK owns a toplevel's first reference and drops it on destroy; this second one keeps the
    // pointer valid until close() lets it go.
    g_object_ref(window_);
    gtk_window_set_title(window_, spec.title.c_str());
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    // The visual has to be chosen before the window is realized by gtk_widget_show. Without a
    // compositor the default one stays, and the panel cannot be translucent.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && gdk_screen_is_composited(screen))
      gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    Rect x = xFrame(spec.frame, primaryArea());
    gtk_window_set_default_size(window_, int(std::lround(x.width)), int(std::lround(x.height)));
    gtk_window_move(window_, int(std::lround(x.x)), int(std::lround(x.y)));
    gtk_widget_add_events(GTK_WIDGET(window_), GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window_, "draw", G_CALLBACK(onDraw), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(onPress), this);
    gtk_widget_show(GTK_WIDGET(window_));
  }

  ~GtkNotice() override { close(); }

  void close() override {
    // Makes a second call harmless, as when the destructor runs after an explicit close.
    if (!window_) return;
    // Disconnected first, so destroying the window cannot call back into this object.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
    window_ = nullptr;
  }

 private:
  static gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkNotice*>(data);
    const double w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    const double r = self->spec_.cornerRadius;
    // SOURCE replaces pixels, alpha included, so the clear really leaves the corners transparent.
    // Text needs OVER again to blend its smoothed edges with the panel.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_new_sub_path(cr);
    // Four quarter circles, joined by straight edges, run clockwise from the top right. With w =
    // 300 and r = 10 the first is centred at (290, 10) and goes from the top edge to the right
    // edge.
    cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.16, 0.16, 0.17, 0.94);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    PangoLayout* layout = layoutFor(gtk_widget_get_pango_context(widget), self->spec_.text, self->spec_.fontSize,
                                    self->spec_.textFrame.width);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    cairo_move_to(cr, self->spec_.textFrame.x, self->spec_.textFrame.y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    return TRUE;
  }

  static gboolean onPress(GtkWidget*, GdkEventButton*, gpointer data) {
    auto* self = static_cast<GtkNotice*>(data);
    // Calls a local copy, because the member may be destroyed during the call; nothing after it
    // touches `self`.
    if (auto clicked = self->clicked_) clicked();  // may close and drop this notice
    return TRUE;
  }

  NoticeSpec spec_;
  std::function<void()> clicked_;
  GtkWindow* window_ = nullptr;
};

}  // namespace

Size measureNoticeText(const std::string& text, double fontSize, double maxWidth) {
  PangoContext* context = gdk_pango_context_get();
  PangoLayout* layout = layoutFor(context, text, fontSize, maxWidth);
  PangoRectangle logical;
  // The logical rectangle covers full line heights, not just the inked glyphs, and is already in
  // whole pixels.
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  g_object_unref(context);
  return {double(logical.width), double(logical.height)};
}

std::shared_ptr<NoticePanel> makeNotice(const NoticeSpec& spec, std::function<void()> clicked) {
  return std::make_shared<GtkNotice>(spec, std::move(clicked));
}

}  // namespace vd::platform::gtkhost
