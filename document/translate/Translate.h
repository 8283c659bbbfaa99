// Arabic words of the page's prompts into English, answered through a ticket.
#pragma once

#include <string>

namespace vd::files::Tr {

// Returns at once; on a background queue asks the installed Translator and stores one result
// record, with "done" true, under the ticket (made by the caller): the English text, or a
// sentence for the user (system too old, Arabic not installed, the translation failed).
void english(std::string text, std::string ticket);

}  // namespace vd::files::Tr
