#include "document/app/Edition.h"
#include "document/app/Settings.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/Drawer.h"
#include "document/services/models/Packs.h"
#include "platform/ForegroundMasker.h"

namespace vd::files::AI {

Json status() {
  Json upscale;
  if (auto problem = upscaleProblem(); !problem) {
    upscale = {{"ok", true}, {"secsPerMP", 96}};
  } else {
    upscale = {{"ok", false}, {"why", *problem}};
    bool mayOffer = (arm() && executable(engine())) || settings().ENV.count("QIV_TEST_OFFER");
    if (edition().modelDownloads && mayOffer && !model()) {
      if (auto offer = Packs::offer("upscale")) upscale["get"] = *offer;
      else upscale["why"] = "AI Enhance needs Real-ESRGAN x4plus. Update Velk Mendo to 1.20 or later, which downloads it from its maker.";
    }
  }
  Json cutout = platform::ForegroundMasker::current()->available()
                    ? Json{{"ok", true}}
                    : Json{{"ok", false}, {"why", "AI Cut-out needs macOS 14 or later."}};
  return {{"ok", true}, {"upscale", upscale}, {"cutout", cutout}, {"draw", Drawer::status()}};
}

}  // namespace vd::files::AI
