// The drawing layer over PowerPoint's slide, as the rest of the companion reaches it: one shared
// layer for the whole process, installed once (the window host installs the real one; until then
// the layer is never open and every call does nothing).
//
// isOpen, close and suspend run on the main thread. command must not: it waits for the layer's
// page, which answers through the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vd::companion {

class Overlay {
 public:
  virtual ~Overlay() = default;

  // The installed layer (a closed one until something is installed).
  static Overlay& shared();
  static void install(std::shared_ptr<Overlay> layer);

  // Whether the layer is open now.
  virtual bool isOpen() const = 0;
  // Closes the layer; with `activate` PowerPoint is brought to the front afterwards.
  virtual void close(bool activate) = 0;
  // Hides the layer's panel (true) or shows it again (false); nothing when no layer is open.
  virtual void suspend(bool hidden) = 0;
  // Runs a command text in the layer's page and waits at most `timeout` seconds for its answer
  // text; nothing when the page did not answer in time.
  virtual std::optional<std::string> command(const std::string& text, double timeout) = 0;
};

// The layer of a build without a window host: never open.
class ClosedOverlay final : public Overlay {
 public:
  bool isOpen() const override { return false; }
  void close(bool) override {}
  void suspend(bool) override {}
  std::optional<std::string> command(const std::string&, double) override { return std::nullopt; }
};

}  // namespace vd::companion
