#include "common/Base64.h"
#include "common/Queues.h"
#include "document/dialogs/Dialogs.h"
#include "document/services/ai/AI.h"
#include "platform/masker/ForegroundMasker.h"

namespace vd::files::AI {

namespace {

Json failure(const std::string& message) { return {{"ok", false}, {"done", true}, {"msg", message}}; }

// The masker takes straight colours.
platform::MaskImage straight(const Picture& picture) {
  platform::MaskImage image{picture.width, picture.height, {picture.rgba.begin(), picture.rgba.end()}};
  if (!picture.premultiplied) return image;
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    unsigned a = image.rgba[i + 3];
    for (int k = 0; k < 3; ++k)
      image.rgba[i + k] = a == 0 ? 0 : uint8_t(std::min(255u, (image.rgba[i + k] * 255u + a / 2) / a));
  }
  return image;
}

}  // namespace

void cutout(std::string bytes, std::string ticket) {
  globalQueue(QoS::userInitiated).async([bytes = std::move(bytes), ticket = std::move(ticket)] { runCutout(bytes, ticket); });
}

void runCutout(const std::string& bytes, const std::string& t) {
  Dialogs& dialogs = Dialogs::shared();
  auto picture = Img::cg(bytes);
  if (!picture) return dialogs.finish(t, failure("Could not read the picture."));
  platform::MaskOutcome outcome = platform::ForegroundMasker::current()->cutOut(straight(*picture));
  if (outcome.noSubject)
    return dialogs.finish(t, failure("No subject was found in this picture - try Background: Transparent instead."));
  if (!outcome.image) return dialogs.finish(t, failure("AI Cut-out: " + outcome.error));
  const platform::MaskImage& image = *outcome.image;
  std::optional<std::string> png;
  if (uint64_t(image.width) * image.height * 4 == image.rgba.size())
    png = Img::png(Picture{image.width, image.height, false, Pixels(image.rgba)});
  if (!png) return dialogs.finish(t, failure("Could not make the cut-out."));
  dialogs.finish(t, {{"ok", true}, {"done", true}, {"png", base64Encode(*png)}});
}

}  // namespace vd::files::AI
