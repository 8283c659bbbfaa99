// The companion's HTTP server alone, for bench/server/run: serves QIVDRA_WEB on QIVDRA_PORT,
// exactly as the companion does, until the process is ended.
#include "companion/Server.h"
#include "companion/Settings.h"

#include <csignal>
#include <unistd.h>

int main() {
  using namespace vd::companion;
  std::signal(SIGPIPE, SIG_IGN);
  setSettings(Settings::fromEnvironment(Settings::processEnv));
  new Server(Settings::processEnv("QIVDRA_WEB").value_or("web"));  // lives as long as the process
  for (;;) ::pause();
}
