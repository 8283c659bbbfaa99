/*
 * Puts the current translator through its checks in order and turns the step that ends the
 * sequence into one JSON record, which finishes the caller's ticket.
 */
#include "document/translate/Translate.h"

#include "common/Json.h"
#include "common/Queues.h"
#include "document/base/Edition.h"
#include "document/dialogs/Dialogs.h"
#include "document/translate/Translator.h"

namespace vd::files::Tr {

namespace {

Json failure(const std::string& message) { return {{"ok", false}, {"done", true}, {"msg", message}}; }

Json translated(const std::string& text) {
  auto translator = Translator::current();
  // `translate` expects an installed pair, so both checks come first, each with its own sentence
  // for the user.
  if (!translator->available())
    return failure(edition().translationTooOld);
  if (translator->status("ar", "en") != Translator::Status::installed)
    return failure("Arabic words need an Arabic to English translation, which this system does not have - type "
                   "it in English.");
  auto outcome = translator->translate(text, "ar", "en");
  // Past this branch the variant holds the string, so the std::get below cannot throw.
  if (auto* failed = std::get_if<Translator::Failure>(&outcome))
    return failure("Could not translate: " + failed->description);
  return {{"ok", true}, {"done", true}, {"text", std::get<std::string>(outcome)}};
}

}  // namespace

void english(std::string text, std::string ticket) {
  // Translating blocks, so it runs off the caller's thread with its own strings.
  globalQueue(QoS::userInitiated).async([text = std::move(text), ticket = std::move(ticket)] {
    Dialogs::shared().finish(ticket, translated(text));
  });
}

}  // namespace vd::files::Tr
