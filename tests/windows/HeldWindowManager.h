// A window manager of the test's own on its X server, standing in for a real one that a busy
// machine keeps from its work: while held, the windows' requests to be shown, moved and sized
// wait; let go, it carries out those waiting, in order, and every later one as it comes. It adds
// no frames and places nothing by itself, so a window ends where its program last asked. One
// window manager at a time can run on a server; this one stops with the object.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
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

 private:
  HeldWindowManager(xcb_connection_t* connection, int wake[2]);
  void run();
  void carryOut(const xcb_generic_event_t* request);
  void wake();

  struct Free {
    void operator()(xcb_generic_event_t* event) const { std::free(event); }
  };

  xcb_connection_t* connection_;
  int wake_[2];  // a pipe: a byte on it wakes the thread
  std::mutex mutex_;
  bool held_ = false;
  bool stop_ = false;
  std::vector<std::unique_ptr<xcb_generic_event_t, Free>> waiting_;
  std::thread thread_;
};

}  // namespace vd::test
