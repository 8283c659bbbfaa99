// A window manager of the test's own on its X server, standing in for a reparenting one that a
// busy machine keeps from finishing its work. Asked to show a window, it first puts the window
// into a frame of its own at the screen's top-left corner, as such window managers do before
// they place the frame; while held, it goes no further, and the window's requests to be moved
// and sized wait too. Let go, it carries out what waits, in order, and every later request as it
// comes: the frame goes where the window last asked to be, and both are shown. It draws no
// decorations, so a window ends exactly where its program asked, and no close button: the test
// asks to close a window. One window manager at a time can run on a server; this one stops with
// the object, handing its windows back to the root.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vd::test {

class HeldWindowManager {
 public:
  // Takes the management of the windows on `display`; null when it cannot (`why` says why).
  static std::unique_ptr<HeldWindowManager> start(const std::string& display, std::string* why);
  ~HeldWindowManager();
  HeldWindowManager(const HeldWindowManager&) = delete;
  HeldWindowManager& operator=(const HeldWindowManager&) = delete;

  void hold();
  void letGo();
  // Asks the window's program to close it, as a close button does (WM_DELETE_WINDOW); any thread.
  void askToClose(xcb_window_t window);

 private:
  struct Free {
    void operator()(xcb_generic_event_t* event) const { std::free(event); }
  };
  using Event = std::unique_ptr<xcb_generic_event_t, Free>;

  HeldWindowManager(xcb_connection_t* connection, xcb_window_t root, int wake[2]);
  void run();
  // What the thread does with an event it read; requests wait while held.
  void take(Event event);
  void frame(xcb_window_t window);
  void show(xcb_window_t window);
  void configure(const xcb_configure_request_event_t& request);
  void wake();

  xcb_atom_t atom(const char* name);

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_atom_t protocols_;
  xcb_atom_t deleteWindow_;
  int wake_[2];  // a pipe: a byte on it wakes the thread
  std::mutex mutex_;
  bool held_ = false;
  bool stop_ = false;
  std::vector<Event> waiting_;
  struct Framed {
    xcb_window_t frame;
    int32_t x, y;  // where the window asks to be
    bool shown = false;
  };
  std::map<xcb_window_t, Framed> framed_;  // by window (thread only)
  std::thread thread_;
};

}  // namespace vd::test
