/*
 * Runs one private Xvfb for the whole test process and lets tests look at its windows and type
 * into them from outside the toolkit. start() launches the server and learns its display number
 * through a pipe; that number is kept in `display_`, and environment() passes it on to the GTK
 * host and to the command-line tools. Names, geometry and key presses go through xdotool and
 * xwininfo, while input shapes are read over an Xlib connection. Queries need a started server,
 * which is what shared() hands out.
 */
#include "tests/windows/XServer.h"

#include "common/Numbers.h"
#include "common/Text.h"
#include "platform/ui/gtk/GtkHost.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/Patience.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <cstdlib>
#include <filesystem>

namespace vd::test {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

}  // namespace

// The first call starts the server; later calls get the same pointer. A failed start is not tried
// again: each later call returns null with the reason kept from the first.
XServer* XServer::shared(std::string* why) {
  static std::string reason;
  static XServer* server = [] {
    std::unique_ptr<XServer> s(new XServer);
    if (!s->start(&reason)) return static_cast<XServer*>(nullptr);
    // Ends with the process, taking Xvfb with it.
    static std::unique_ptr<XServer> owner = std::move(s);
    return owner.get();
  }();
  if (!server && why) *why = reason;
  return server;
}

// Starts the GTK host once and remembers the outcome, as shared() does for the server.
bool XServer::startHost(std::string* why) {
  static std::string reason;
  static bool started = [] {
    XServer* server = shared(&reason);
    if (!server) return false;
    // Must come before startGtkHost(), since GTK takes its display from the environment. Existing
    // values are overwritten so that windows do not open on a desktop's own server; HOME and PATH
    // keep the process's values.
    for (const auto& [name, value] : server->environment())
      if (name != "HOME" && name != "PATH") setenv(name.c_str(), value.c_str(), 1);
    if (platform::startGtkHost(&reason)) return true;
    reason = "the GTK host did not start on Xvfb: " + reason;
    return false;
  }();
  if (!started && why) *why = reason;
  return started;
}

bool XServer::start(std::string* why) {
  if (!std::filesystem::exists(kXvfb)) {
    *why = "Xvfb is not installed";
    return false;
  }
  int fds[2];
  // Close-on-exec keeps both ends out of other programs the tests run; the child lifts it for the
  // one descriptor Xvfb needs.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
  // With -displayfd Xvfb picks a free display number itself and writes it to descriptor 3, so
  // parallel runs do not compete for a fixed one.
  std::vector<std::string> args = {kXvfb, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", size};
  std::vector<std::string> env = {"HOME=" + home_.path().string(), "PATH=/usr/bin:/bin"};
  // Built before the fork, because allocating memory is not allowed in the child. The pointers
  // refer into `args` and `env`, which must stay unchanged until execve().
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // fork rather than posix_spawn: the server must end with the test process, even when that
  // aborts, and only the child can ask for that (PR_SET_PDEATHSIG). Between fork and exec the
  // child makes only async-signal-safe calls.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl() took effect, no death signal would come; a changed parent
    // id reveals that, and the child quits.
    if (getppid() != parent) _exit(127);
    // Xvfb's own output goes nowhere; it writes its display number into fd 3.
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    // If the pipe's end already is descriptor 3, dup2() would do nothing and leave close-on-exec
    // set, so the flag is cleared by hand. Otherwise the copy made by dup2() comes without it.
    if (fds[1] == 3) fcntl(3, F_SETFD, 0);
    else dup2(fds[1], 3);
    execve(kXvfb, argv.data(), envp.data());
    _exit(127);
  }
  ::close(devNull);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    *why = "Xvfb could not be started";
    return false;
  }
  // Stored before the display number is read, so the destructor also stops a server that never
  // names one.
  pid_ = pid;
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  // Reads byte by byte up to the newline, waiting up to 30 seconds for each. As the parent has
  // closed its writing end, an Xvfb that exits early ends the loop too. "99" and a newline give
  // display ":99".
  char c = 0;
  while (poll(&wait, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    *why = "Xvfb named no display";
    return false;
  }
  display_ = ":" + number;
  return true;
}

XServer::~XServer() {
  // Without a child there is nothing to stop, and kill() with zero or a negative id would signal
  // whole groups of processes.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Waits for the exit so that no zombie is left.
  waitpid(pid_, &status, 0);
}

std::map<std::string, std::string> XServer::environment() const {
  return {{"DISPLAY", display_},
          {"XAUTHORITY", (home_.path() / ".Xauthority").string()},
          {"HOME", home_.path().string()},
          {"PATH", "/usr/bin:/bin"}};
}

// Returns standard output only; the exit status is dropped, so callers judge by the text alone.
std::string XServer::tool(const std::string& program, const std::vector<std::string>& args) const {
  return ChildProgram::run(program, args, environment()).out;
}

// `pattern` is a regular expression, so an exact title needs ^ and $. An empty result is an
// ordinary answer that tests poll on.
std::vector<std::string> XServer::windowsNamed(const std::string& pattern) const {
  std::vector<std::string> ids;
  for (const auto& line : splitLines(tool("/usr/bin/xdotool", {"search", "--name", pattern})))
    if (!trim(line).empty()) ids.emplace_back(trim(line));
  return ids;
}

std::string XServer::nameOf(const std::string& window) const {
  return std::string(trim(tool("/usr/bin/xdotool", {"getwindowname", window})));
}

bool XServer::viewable(const std::string& window) const {
  for (const auto& line : splitLines(tool("/usr/bin/xwininfo", {"-id", window})))
    if (trim(line) == "Map State: IsViewable") return true;
  return false;
}

void XServer::pressKeys(const std::string& window, const std::string& keys) const {
  // A window can be found by its name before it is mapped, and one that is not mapped yet cannot
  // take the focus: the keys would be lost on a loaded machine.
  eventually([&] { return viewable(window); });
  // Typed through XTEST into the focused window: toolkits may ignore keys sent to a window.
  tool("/usr/bin/xdotool", {"windowfocus", window, "key", keys});
}

std::optional<XWindowGeometry> XServer::geometry(const std::string& window) const {
  std::string out = tool("/usr/bin/xwininfo", {"-id", window});
  XWindowGeometry g;
  int found = 0;
  for (const auto& line : splitLines(out)) {
    auto text = trim(line);
    auto read = [&](std::string_view label, int& into) {
      // Matches at the start of the trimmed line, so "Border width:" is not taken for "Width:".
      if (!startsWith(text, label)) return;
      into = std::atoi(std::string(text.substr(label.size())).c_str());
      ++found;
    };
    read("Absolute upper-left X:", g.x);
    read("Absolute upper-left Y:", g.y);
    read("Width:", g.width);
    read("Height:", g.height);
  }
  // All four values or none: a partly read geometry is not returned.
  if (found != 4) return std::nullopt;
  return g;
}

}  // namespace vd::test

namespace vd::test {

// Nullopt means the shape could not be read; an empty list means the window takes no mouse input
// anywhere. Rectangles are relative to the window's own corner.
std::optional<std::vector<XWindowGeometry>> XServer::inputShape(const std::string& window) const {
  auto id = parseUnsigned(window);
  if (!id) return std::nullopt;
  Display* display = XOpenDisplay(display_.c_str());
  if (!display) return std::nullopt;
  std::optional<std::vector<XWindowGeometry>> shape;
  int event = 0, error = 0;
  if (XShapeQueryExtension(display, &event, &error)) {
    int count = 0, ordering = 0;
    if (XRectangle* rects = XShapeGetRectangles(display, Window(*id), ShapeInput, &count, &ordering)) {
      shape.emplace();
      for (int i = 0; i < count; ++i) shape->push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
      XFree(rects);
    } else if (count == 0) {
      // Xlib returns a null pointer for a region without rectangles, which is a valid, empty
      // shape.
      shape.emplace();
    }
  }
  XCloseDisplay(display);
  return shape;
}

}  // namespace vd::test
