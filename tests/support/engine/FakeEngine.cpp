// A stand-in for the AI engine program in tests: it speaks the engine's line protocol from a
// script the test writes, so the clients can be driven through every order of events.
//
// The script is the JSON file named by VD_FAKE_ENGINE. Each line read from standard input runs
// the next list of "requests" (then "rest"), after "start" ran once; the end of the input runs
// "eof" and exits 0. Every argument and every line read is appended to "<script>.calls".
// A script with "engines" holds one such script per engine started, in order.
// Actions: {"write": text} writes the text as it is ("{id}" and "{out}" stand for the current
// request's keys); {"file": text} writes the text to the request's "out" file; {"await": true}
// reads one more line first; {"exit": status}; {"hang": true} ignores SIGTERM, says so with the
// line {"ev":"hang"} and waits to be killed.
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using Json = nlohmann::json;

std::string callsFile;
Json current = Json::object();

void record(const std::string& line) {
  std::ofstream calls(callsFile, std::ios::app);
  calls << line << '\n';
}

std::string field(const std::string& key) {
  auto it = current.find(key);
  return it != current.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string expand(std::string text) {
  for (const auto& [mark, key] : {std::pair<std::string, std::string>{"{id}", "id"}, {"{out}", "out"}}) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), field(key));
  }
  return text;
}

void writeAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::exit(2);
    done += size_t(n);
  }
}

bool readLine(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  record(line);
  current = Json::parse(line, nullptr, false);
  if (!current.is_object()) current = Json::object();
  return true;
}

void run(const Json& actions) {
  if (!actions.is_array()) return;
  for (const auto& action : actions) {
    if (action.contains("write")) writeAll(expand(action["write"].get<std::string>()));
    if (action.contains("file")) std::ofstream(field("out"), std::ios::binary) << action["file"].get<std::string>();
    if (action.contains("await")) {
      std::string line;
      if (!readLine(line)) std::exit(0);
    }
    if (action.contains("exit")) std::exit(action["exit"].get<int>());
    if (action.contains("hang")) {
      ::signal(SIGTERM, SIG_IGN);
      writeAll("{\"ev\":\"hang\"}\n");
      for (;;) ::pause();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* scriptPath = std::getenv("VD_FAKE_ENGINE");
  if (!scriptPath) return 3;
  callsFile = std::string(scriptPath) + ".calls";
  std::ifstream in(scriptPath);
  std::stringstream text;
  text << in.rdbuf();
  Json script = Json::parse(text.str(), nullptr, false);
  if (!script.is_object()) return 3;
  // With "engines", the n-th engine started for this script follows the n-th entry (the last
  // one serves the rest).
  if (script.contains("engines")) {
    std::ifstream previous(callsFile);
    size_t started = 0;
    for (std::string line; std::getline(previous, line);) started += line == "arg --config";
    const Json& engines = script["engines"];
    script = engines[std::min(started, engines.size() - 1)];
  }
  for (int i = 1; i < argc; ++i) record(std::string("arg ") + argv[i]);
  run(script.value("start", Json::array()));
  size_t n = 0;
  std::string line;
  while (readLine(line)) {
    const Json& requests = script.value("requests", Json::array());
    run(n < requests.size() ? requests[n] : script.value("rest", Json::array()));
    ++n;
  }
  run(script.value("eof", Json::array()));
  return 0;
}
