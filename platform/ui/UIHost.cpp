/*
 * Keeps the process-wide host behind a mutex and creates an unscripted headless one when a request
 * finds none.
 */
#include "platform/ui/UIHost.h"

#include "platform/ui/HeadlessUI.h"

#include <mutex>

namespace vd::platform {

namespace {

std::mutex& hostMutex() {
  // Never deleted, like the host pointer below, so static destructors can still use both at exit.
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<UIHost>& installed() {
  static auto* host = new std::shared_ptr<UIHost>;
  return *host;
}

}  // namespace

std::shared_ptr<UIHost> UIHost::current() {
  std::lock_guard lock(hostMutex());
  auto& host = installed();
  if (!host) host = std::make_shared<HeadlessUI>(false);
  return host;
}

void UIHost::install(std::shared_ptr<UIHost> host) {
  std::lock_guard lock(hostMutex());
  installed() = std::move(host);
}

}  // namespace vd::platform
