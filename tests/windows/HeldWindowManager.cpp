/*
 * Acts as the X server's window manager on a thread of its own and can put off its answers to map
 * and configure requests. start() claims the root's redirected requests and hands the connection
 * and a wake pipe to the object, whose thread loops in run() and passes each event to take(). New
 * windows get a frame at once, while their placing waits in waiting_ as long as held_ is set. The
 * calling threads share held_, stop_ and waiting_ with the loop under mutex_, and write to the
 * pipe when the loop must look at them again.
 */
#include "tests/windows/HeldWindowManager.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace vd::test {

namespace {

// The mask strips the top bit, which X sets on events that came through SendEvent. Errors have
// type 0.
uint8_t typeOf(const xcb_generic_event_t* event) { return event->response_type & 0x7f; }

}  // namespace

std::unique_ptr<HeldWindowManager> HeldWindowManager::start(const std::string& display, std::string* why) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns an object even when it fails, so it is disconnected on this path too.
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
  // Non-blocking, so that the draining read in run() ends once the pipe is empty and a write to a
  // full pipe cannot stall the caller.
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    xcb_disconnect(connection);
    *why = "no pipe";
    return nullptr;
  }
  return std::unique_ptr<HeldWindowManager>(new HeldWindowManager(connection, root, wake));
}

// Takes over the connection and both pipe ends, which the destructor closes. atom() reads
// connection_, so that member must be initialised before the two atoms.
HeldWindowManager::HeldWindowManager(xcb_connection_t* connection, xcb_window_t root, int wake[2])
    : connection_(connection),
      root_(root),
      protocols_(atom("WM_PROTOCOLS")),
      deleteWindow_(atom("WM_DELETE_WINDOW")),
      wake_{wake[0], wake[1]} {
  thread_ = std::thread([this] { run(); });
}

xcb_atom_t HeldWindowManager::atom(const char* name) {
  auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Only sends the request; the window's own client decides whether to close. With an empty event
// mask X delivers the message to the client that created the window. The flush is needed because
// xcb buffers requests.
void HeldWindowManager::askToClose(xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = protocols_;
  message.data.data32[0] = deleteWindow_;
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}

HeldWindowManager::~HeldWindowManager() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake();
  // The thread uses the connection and the pipe until it returns, so both may go only after the
  // join. Events still waiting are dropped.
  thread_.join();
  // The windows in frames go back to the root (the save set) as the connection ends.
  xcb_disconnect(connection_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

// Needs no wake, as take() reads held_ for each event. One already past that check is still
// carried out.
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

// The byte stays in the pipe until read, so a wake sent just before the loop reaches poll() still
// ends that poll() at once.
void HeldWindowManager::wake() {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(wake_[1], &byte, 1);
}

void HeldWindowManager::run() {
  pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    std::vector<Event> due;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      // Swapped out and handled after the lock is released, because take() locks mutex_ itself.
      // Held events go before newly read ones, which keeps their order.
      if (!held_) due.swap(waiting_);
    }
    for (auto& event : due) take(std::move(event));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) take(Event(event));
    xcb_flush(connection_);
    if (xcb_connection_has_error(connection_)) return;
    poll(fds, 2, -1);
    char drained[64];
    while (::read(wake_[0], drained, sizeof drained) > 0) {
    }
  }
}

void HeldWindowManager::take(Event event) {
  switch (typeOf(event.get())) {
    case XCB_MAP_REQUEST: {
      const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event.get())->window;
      // Framed at once; placed and shown only when let go.
      if (!framed_.count(window)) frame(window);
      break;
    }
    case XCB_CONFIGURE_REQUEST:
      break;
    // Handled even while holding. Requests still waiting for the window then find no frame: show()
    // returns, and an error from configure() is ignored.
    case XCB_DESTROY_NOTIFY: {
      auto it = framed_.find(reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window);
      if (it == framed_.end()) return;
      xcb_destroy_window(connection_, it->second.frame);
      framed_.erase(it);
      return;
    }
    default:
      return;  // errors about windows gone meanwhile among them
  }
  {
    std::lock_guard lock(mutex_);
    if (held_) {
      waiting_.push_back(std::move(event));
      return;
    }
  }
  if (typeOf(event.get()) == XCB_MAP_REQUEST) show(reinterpret_cast<xcb_map_request_event_t*>(event.get())->window);
  else configure(*reinterpret_cast<xcb_configure_request_event_t*>(event.get()));
}

// The geometry is read before reparenting, which sets the window's position to 0,0 within the
// frame. There is no reply if the window has gone, and then it stays unframed.
void HeldWindowManager::frame(xcb_window_t window) {
  auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  if (!geometry) return;
  const xcb_window_t frame = xcb_generate_id(connection_);
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, frame, root_, 0, 0, geometry->width, geometry->height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  xcb_change_save_set(connection_, XCB_SET_MODE_INSERT, window);
  xcb_reparent_window(connection_, window, frame, 0, 0);
  framed_[window] = {frame, geometry->x, geometry->y};
  std::free(geometry);
}

void HeldWindowManager::show(xcb_window_t window) {
  auto it = framed_.find(window);
  if (it == framed_.end()) return;
  Framed& framed = it->second;
  const uint32_t place[] = {uint32_t(framed.x), uint32_t(framed.y)};
  // Moved before it is mapped, so the frame first appears at its final place.
  xcb_configure_window(connection_, framed.frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  xcb_map_window(connection_, window);
  xcb_map_window(connection_, framed.frame);
  framed.shown = true;
}

void HeldWindowManager::configure(const xcb_configure_request_event_t& request) {
  const uint16_t mask = request.value_mask;
  auto it = framed_.find(request.window);
  if (it == framed_.end()) {
    // Not framed yet: as asked. The values go in the order of their bits in the mask.
    uint32_t values[7];
    // For a mask of x and height, values[0] is x and values[1] is height. A negative x is
    // sign-extended to 32 bits.
    int count = 0;
    if (mask & XCB_CONFIG_WINDOW_X) values[count++] = uint32_t(int32_t(request.x));
    if (mask & XCB_CONFIG_WINDOW_Y) values[count++] = uint32_t(int32_t(request.y));
    if (mask & XCB_CONFIG_WINDOW_WIDTH) values[count++] = request.width;
    if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[count++] = request.height;
    if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[count++] = request.border_width;
    if (mask & XCB_CONFIG_WINDOW_SIBLING) values[count++] = request.sibling;
    if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values[count++] = request.stack_mode;
    xcb_configure_window(connection_, request.window, mask, values);
    return;
  }
  // Framed: the place is the frame's, taken once the window is shown; the size is both's.
  Framed& framed = it->second;
  // A request held since before the framing ends up here. If it asked for 40,60, that is recorded
  // now, and the map request queued behind it makes show() move the frame from 0,0 to 40,60.
  if (mask & XCB_CONFIG_WINDOW_X) framed.x = request.x;
  if (mask & XCB_CONFIG_WINDOW_Y) framed.y = request.y;
  if (framed.shown && (mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y))) {
    const uint32_t place[] = {uint32_t(framed.x), uint32_t(framed.y)};
    xcb_configure_window(connection_, framed.frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  }
  const uint16_t sized = mask & (XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT);
  if (sized) {
    uint32_t size[2];
    int count = 0;
    if (mask & XCB_CONFIG_WINDOW_WIDTH) size[count++] = request.width;
    if (mask & XCB_CONFIG_WINDOW_HEIGHT) size[count++] = request.height;
    xcb_configure_window(connection_, request.window, sized, size);
    xcb_configure_window(connection_, framed.frame, sized, size);
  }
}

}  // namespace vd::test
