// Opening a link with the user's default handler (a web page in the browser, a settings link).
//
// XdgUrlOpener starts xdg-open with the link as its one argument (an argv list: no shell ever
// sees the text) and does not wait for it; the child is reaped by GLib. It cannot tell whether
// a handler exists: a link nothing handles fails quietly in xdg-open.
#pragma once

#include <string>

namespace vd::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when the handler could not be started.
  virtual bool open(const std::string& url) = 0;
};

class XdgUrlOpener final : public UrlOpener {
 public:
  // `program` is looked up in PATH; tests point it at a recorder.
  explicit XdgUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  bool open(const std::string& url) override;

 private:
  std::string program_;
};

}  // namespace vd::platform
