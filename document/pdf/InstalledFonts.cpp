#include "document/pdf/InstalledFonts.h"

#include <atomic>

namespace vd::files {

namespace {

class NoFonts final : public InstalledFonts {
 public:
  std::shared_ptr<const InstalledFace> byPostScriptName(std::string_view) const override { return nullptr; }
};

const NoFonts noFonts;
std::atomic<const InstalledFonts*> current{&noFonts};

}  // namespace

const InstalledFonts& InstalledFonts::shared() { return *current.load(std::memory_order_acquire); }

void InstalledFonts::install(const InstalledFonts& fonts) { current.store(&fonts, std::memory_order_release); }

}  // namespace vd::files
