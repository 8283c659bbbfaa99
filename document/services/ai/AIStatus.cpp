/*
 * Builds the record of what the AI features can do now. The upscale part has either a go-ahead or
 * a reason, and the drawing part comes from the shared client.
 */
#include "document/base/Edition.h"
#include "document/base/Settings.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/Drawer.h"
#include "document/services/models/Packs.h"

namespace vd::files::AI {

Json status() {
  Json upscale;
  if (auto problem = upscaleProblem(); !problem) {
    upscale = {{"ok", true}, {"secsPerMP", 96}};
  } else {
    upscale = {{"ok", false}, {"why", *problem}};
    bool mayOffer = engineRuns() || settings().ENV.count("QIV_TEST_OFFER");
    if (edition().modelDownloads && mayOffer && !model()) {
      // An offer is added beside the reason; without one, the reason itself is replaced.
      if (auto offer = Packs::offer("upscale")) upscale["get"] = *offer;
      else upscale["why"] = "AI Enhance needs Real-ESRGAN x4plus. Update Velk Mendo to 1.20 or later, which downloads it from its maker.";
    }
  }
  // The cut-out needs no engine and runs on any machine.
  return {{"ok", true}, {"upscale", upscale}, {"cutout", {{"ok", true}}}, {"draw", Drawer::status()}};
}

}  // namespace vd::files::AI
