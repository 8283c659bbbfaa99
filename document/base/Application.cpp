#include "document/base/Application.h"

#include "common/MainQueue.h"

namespace vd::files {

namespace {

// Read and written on the main thread only.
ApplicationActions gActions;

}  // namespace

void setApplicationActions(ApplicationActions actions) { gActions = std::move(actions); }

void terminateApplication() {
  MainQueue::async([] {
    if (gActions.terminate) gActions.terminate();
    else MainQueue::quit();
  });
}

void pickAndOpen(bool images) {
  MainQueue::async([images] {
    if (gActions.pickAndOpen) gActions.pickAndOpen(images);
  });
}

}  // namespace vd::files
