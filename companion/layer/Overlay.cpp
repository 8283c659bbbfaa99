#include "companion/layer/Overlay.h"

#include "common/Numbers.h"
#include "common/Text.h"
#include "companion/layer/PaneReader.h"
#include "companion/powerpoint/PPT.h"
#include "platform/Services.h"
#include "platform/ui/UIHost.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vd::companion {

namespace {

std::atomic<Overlay*> gLayer{nullptr};

std::mutex& installMutex() {
  static std::mutex mutex;
  return mutex;
}

// Every installed layer lives as long as the process, so a caller's reference never dangles.
void keep(std::shared_ptr<Overlay> layer) {
  static auto* kept = new std::vector<std::shared_ptr<Overlay>>;
  kept->push_back(layer);
  gLayer = layer.get();
}

}  // namespace

Overlay::Seams Overlay::defaultSeams() {
  return {
      .makePanel = [](const platform::WebWindowOptions& options) {
        return platform::UIHost::current()->createWebWindow(options);
      },
      .events = std::make_shared<platform::QuietSystemEvents>(),
      .paneReader = []() -> PaneReader& { return PaneReader::shared(); },
  };
}

Overlay::Overlay(Seams seams)
    : lastTrustCheck(Clock::current().now()), lastMeasure(Clock::current().now()), seams_(std::move(seams)) {}

Overlay::~Overlay() = default;

Overlay& Overlay::shared() {
  if (Overlay* layer = gLayer) return *layer;
  std::lock_guard lock(installMutex());
  if (!gLayer) keep(std::make_shared<Overlay>());
  return *gLayer;
}

void Overlay::install(std::shared_ptr<Overlay> layer) {
  std::lock_guard lock(installMutex());
  keep(std::move(layer));
}

bool Overlay::isOpen() const { return panelSet; }

bool Overlay::frontOK() const {
  auto front = platform::services().workspace->frontmostApplication();
  if (!front) return true;
  if (front->pid == getpid()) return true;
  return !front->bundleID.empty() && lowerASCII(front->bundleID) == lowerASCII(PPT::bundleID);
}

std::string Overlay::num(double value) {
  if (!std::isfinite(value)) return "0";
  const double whole = std::round(value);
  if (value != whole) return formatFixed(value, 2);
  // Beyond a 64-bit integer the whole number is written out as digits.
  if (std::fabs(whole) < 9.2e18) return formatInt(int64_t(whole));
  return formatFixed(whole, 0);
}

std::string Overlay::enc(std::string_view text) {
  if (!isValidUTF8(text)) return "";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace vd::companion
