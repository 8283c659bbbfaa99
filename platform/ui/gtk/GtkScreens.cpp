/*
 * Answers where the monitors and the pointer are, asking GDK anew on each call and keeping no
 * state between calls. GDK's rectangles are turned into bottom-left frames measured against the
 * primary monitor, so each conversion here takes primaryArea() as its reference. Null displays,
 * seats and monitors end in an empty list or no value.
 */
#include "platform/ui/ScreenFrames.h"
#include "platform/ui/gtk/GtkParts.h"

namespace vd::platform::gtkhost {

namespace {

Rect rectOf(const GdkRectangle& r) { return {double(r.x), double(r.y), double(r.width), double(r.height)}; }

Screen screenOf(GdkMonitor* monitor, const Rect& primary) {
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  return {bottomLeftFrame(rectOf(geometry), primary), bottomLeftFrame(rectOf(work), primary),
          double(gdk_monitor_get_scale_factor(monitor))};
}

}  // namespace

// Null for a null display, and also when the display has no monitor at all, so callers check the
// result.
GdkMonitor* primaryMonitor(GdkDisplay* display) {
  if (!display) return nullptr;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // Without a primary set (an X server without RandR's choice) the first monitor serves.
  return primary ? primary : gdk_display_get_monitor(display, 0);
}

Rect primaryArea() {
  GdkMonitor* monitor = primaryMonitor(gdk_display_get_default());
  if (!monitor) return {};
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  return rectOf(geometry);
}

std::vector<Screen> GdkScreens::list() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* primary = primaryMonitor(display);
  // This also covers a null display, for which primaryMonitor() answers null, before the loop
  // below uses it.
  if (!primary) return {};
  const Rect origin = primaryArea();
  // The primary goes first and the loop skips it by pointer, so it isn't listed twice: with the
  // primary at index 1 of three, the order is 1, 0, 2.
  std::vector<Screen> screens{screenOf(primary, origin)};
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i); monitor != primary)
      screens.push_back(screenOf(monitor, origin));
  return screens;
}

std::optional<Screen> GdkScreens::main() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  // The search ends at the first focused window that yields a monitor; a window not yet realized
  // has no GdkWindow and is passed over.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it && !monitor; it = it->next)
    if (gtk_window_has_toplevel_focus(GTK_WINDOW(it->data)))
      if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(it->data)))
        monitor = gdk_display_get_monitor_at_window(display, window);
  // Only the list belongs to the caller; the windows in it carry no added reference.
  g_list_free(toplevels);
  // No window of ours has the focus: the primary monitor, where the programs' windows open.
  if (!monitor) monitor = primaryMonitor(display);
  if (!monitor) return std::nullopt;
  return screenOf(monitor, primaryArea());
}

std::optional<Point> GdkScreens::pointer() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!device) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(device, nullptr, &x, &y);
  return bottomLeftPoint(Point{double(x), double(y)}, primaryArea());
}

}  // namespace vd::platform::gtkhost
