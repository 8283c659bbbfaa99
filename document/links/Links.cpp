/*
 * Turns start arguments into text and acts on such text when it arrives. handOverText() keeps a
 * link and makes a file URL of a path; receive() then reopens, opens a file or passes the link to
 * followLink(), which carries out what routeLink() decides.
 */
#include "document/links/Links.h"

#include "common/MainQueue.h"
#include "common/ResolvedPath.h"
#include "common/Text.h"
#include "common/Url.h"

#include <glib.h>

#include <map>

namespace vd::files {

namespace fs = std::filesystem;

namespace {

bool isSchemeText(std::string_view s) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (s.empty() || !alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// The scheme of an argument written as "<scheme>://…"; nothing for anything else (a path).
std::optional<std::string> linkScheme(std::string_view argument) {
  auto mark = argument.find("://");
  if (mark == std::string_view::npos || !isSchemeText(argument.substr(0, mark))) return std::nullopt;
  return lowerASCII(argument.substr(0, mark));
}

// The local file a file URL names; nothing for a file on another machine.
std::optional<fs::path> fileOfURL(std::string_view url) {
  gchar* host = nullptr;
  gchar* name = g_filename_from_uri(std::string(url).c_str(), &host, nullptr);
  std::optional<fs::path> file;
  if (name && (!host || g_ascii_strcasecmp(host, "localhost") == 0)) file = fs::path(name);
  g_free(host);
  g_free(name);
  return file;
}

std::string fileURL(const fs::path& absolute) {
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  if (!uri) return {};
  std::string text(uri);
  g_free(uri);
  return text;
}

}  // namespace

LinkAction routeLink(std::string_view link) {
  auto url = parseUrl(link);
  if (!url || !url->host) return {};
  const std::string host = lowerASCII(*url->host);
  if (host == "open") return {LinkAction::Kind::openPanel, "", ""};
  if (host == "vector") return {LinkAction::Kind::vector, "", ""};
  if (host != "trace") return {};
  std::map<std::string, std::string> items;
  // try_emplace keeps the first value: "slide=3&slide=5" gives "3".
  for (auto& [name, value] : queryItems(url->query.value_or(""))) items.try_emplace(name, value.value_or(""));
  const std::string slide = items.count("slide") ? items["slide"] : "";
  const std::string shape = items.count("shape") ? items["shape"] : "";
  if (slide.empty() || shape.empty()) return {LinkAction::Kind::tracePanel, "", ""};
  return {LinkAction::Kind::trace, slide, shape};
}

std::string handOverText(std::string_view argument, const fs::path& cwd) {
  if (argument.empty()) return {};
  if (linkScheme(argument)) return std::string(argument);
  return fileURL(resolvedPath(fs::path(argument), cwd));
}

void followLink(std::string_view link, const Arrivals& arrivals) {
  LinkAction action = routeLink(link);
  switch (action.kind) {
    case LinkAction::Kind::none:
      return;
    case LinkAction::Kind::vector:
      if (arrivals.newVector) arrivals.newVector();
      return;
    case LinkAction::Kind::trace:
      if (arrivals.trace) arrivals.trace(action.slide, action.shape);
      return;
    case LinkAction::Kind::openPanel:
    case LinkAction::Kind::tracePanel: {
      const bool images = action.kind == LinkAction::Kind::tracePanel;
      // The callback is copied into the task, because `arrivals` is only a reference and may be
      // gone when the task runs.
      MainQueue::async([pick = arrivals.pickAndOpen, images] {
        if (pick) pick(images);
      });
      return;
    }
  }
}

void receive(std::string_view text, const Arrivals& arrivals, std::function<void()> done) {
  if (!done) done = [] {};
  if (text.empty()) {
    if (arrivals.reopen) arrivals.reopen();
  } else if (linkScheme(text) == "file") {
    auto file = fileOfURL(text);
    if (file && arrivals.openFile) {
      // openFile now owns `done`; returning here keeps it from also being run below.
      arrivals.openFile(*file, std::move(done));
      return;
    }
  } else {
    followLink(text, arrivals);
  }
  // Reached by everything but a file that was handed to openFile. For a link to a panel this runs
  // once the panel is queued, not when it closes.
  done();
}

}  // namespace vd::files
