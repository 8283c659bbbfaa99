// What the parts below the delegate (the server, the routes, the menus) ask of the application
// as a whole. The delegate answers once it exists; before that, and in tests without one, a quit
// ends the main loop and a pick does nothing.
#pragma once

#include <functional>

namespace vd::files {

struct ApplicationActions {
  std::function<void()> terminate;               // the terminate path: quit question, links closed
  std::function<void(bool images)> pickAndOpen;  // the open panel of the menu commands
};

// Main thread: the delegate sets its actions when made and clears them when it goes.
void setApplicationActions(ApplicationActions actions);

// Ends the program through the application's terminate path (the quit question when drawings
// are unsaved, then no more links), later on the main thread: the Quit command, a server that
// could not start or lost its port. Any thread.
void terminateApplication();

// The open panel of the menu commands, later on the main thread. Any thread.
void pickAndOpen(bool images);

}  // namespace vd::files
