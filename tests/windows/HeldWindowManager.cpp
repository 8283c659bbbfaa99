#include "tests/windows/HeldWindowManager.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vd::test {

std::unique_ptr<HeldWindowManager> HeldWindowManager::start(const std::string& display, std::string* why) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    *why = "no connection to the X server " + display;
    return nullptr;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  // Only one client may redirect the root's children: another window manager runs.
  if (xcb_generic_error_t* error = xcb_request_check(
          connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask))) {
    std::free(error);
    xcb_disconnect(connection);
    *why = "another window manager runs on " + display;
    return nullptr;
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    xcb_disconnect(connection);
    *why = "no pipe";
    return nullptr;
  }
  return std::unique_ptr<HeldWindowManager>(new HeldWindowManager(connection, wake));
}

HeldWindowManager::HeldWindowManager(xcb_connection_t* connection, int wake[2])
    : connection_(connection), wake_{wake[0], wake[1]} {
  thread_ = std::thread([this] { run(); });
}

HeldWindowManager::~HeldWindowManager() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake();
  thread_.join();
  // Requests still waiting are carried out: no window is left unshown.
  for (const auto& request : waiting_) carryOut(request.get());
  xcb_flush(connection_);
  xcb_disconnect(connection_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void HeldWindowManager::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void HeldWindowManager::letGo() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  wake();
}

void HeldWindowManager::wake() {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(wake_[1], &byte, 1);
}

void HeldWindowManager::run() {
  pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      if (!held_) {
        for (const auto& request : waiting_) carryOut(request.get());
        waiting_.clear();
      }
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      std::unique_ptr<xcb_generic_event_t, Free> owned(event);
      const uint8_t type = event->response_type & 0x7f;
      if (type != XCB_MAP_REQUEST && type != XCB_CONFIGURE_REQUEST) continue;  // errors of gone windows too
      std::lock_guard lock(mutex_);
      if (held_) waiting_.push_back(std::move(owned));
      else carryOut(event);
    }
    xcb_flush(connection_);
    if (xcb_connection_has_error(connection_)) return;
    poll(fds, 2, -1);
    char drained[64];
    while (::read(wake_[0], drained, sizeof drained) > 0) {
    }
  }
}

void HeldWindowManager::carryOut(const xcb_generic_event_t* request) {
  if ((request->response_type & 0x7f) == XCB_MAP_REQUEST) {
    xcb_map_window(connection_, reinterpret_cast<const xcb_map_request_event_t*>(request)->window);
    return;
  }
  const auto* configure = reinterpret_cast<const xcb_configure_request_event_t*>(request);
  // The values go in the order of their bits in the mask.
  uint32_t values[7];
  int count = 0;
  const uint16_t mask = configure->value_mask;
  if (mask & XCB_CONFIG_WINDOW_X) values[count++] = uint32_t(int32_t(configure->x));
  if (mask & XCB_CONFIG_WINDOW_Y) values[count++] = uint32_t(int32_t(configure->y));
  if (mask & XCB_CONFIG_WINDOW_WIDTH) values[count++] = configure->width;
  if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[count++] = configure->height;
  if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[count++] = configure->border_width;
  if (mask & XCB_CONFIG_WINDOW_SIBLING) values[count++] = configure->sibling;
  if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values[count++] = configure->stack_mode;
  xcb_configure_window(connection_, configure->window, mask, values);
}

}  // namespace vd::test
