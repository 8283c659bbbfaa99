// A file's path (or a folder's, or a name) in a JSON record that leaves the program as text.
//
// JSON text is UTF-8, so a path whose bytes are not UTF-8 could not be found again from its text:
// the record keeps the text shown for it (invalid bytes as U+FFFD, as validUTF8 makes it) under
// its key, and the bytes themselves in base64 beside it, under the key followed by "B64"
// ("path", "pathB64"). A path that is UTF-8 gets no such member, so the records of almost every
// file look as they always did, and records written before the member existed read as ever.
#pragma once

#include "common/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace vd {

// The key of the bytes' member beside `key`.
std::string pathBytesKey(std::string_view key);

// Sets `key` to the text shown for `bytes`, and the bytes' member to their base64 when they are
// not UTF-8; removes a bytes' member left from before otherwise. `record` must be an object.
void putPath(Json& record, std::string_view key, std::string_view bytes);

// Removes the path under `key` with its bytes' member.
void erasePath(Json& record, std::string_view key);

// The path's bytes under `key`: those of the bytes' member when it decodes and the text under
// `key` is missing or is the text shown for them; otherwise the text under `key`; nothing when
// there is no text. A bytes' member that disagrees with the text is stale (a writer that knew only
// the text changed the path since) and is passed over.
std::optional<std::string> pathIn(const Json& record, std::string_view key);

}  // namespace vd
