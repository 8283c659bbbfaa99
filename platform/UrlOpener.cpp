#include "platform/UrlOpener.h"

#include <glib.h>

namespace vd::platform {

bool XdgUrlOpener::open(const std::string& url) {
  std::string program = program_;
  std::string link = url;
  char* argv[] = {program.data(), link.data(), nullptr};
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib double-forks, so no zombie is left behind.
  GError* error = nullptr;
  gboolean ok = g_spawn_async(nullptr, argv, nullptr,
                              GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                          G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

}  // namespace vd::platform
