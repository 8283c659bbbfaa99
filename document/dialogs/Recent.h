// The program's recent documents: the desktop's shared recently-used list (GLib's bookmark file,
// ~/.local/share/recently-used.xbel), entries this program noted, newest first.
#pragma once

#include "common/Json.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vd::files::Recent {

// Main thread: {"name", "path", "folder"} of the first 16 recent files that still exist. The
// texts are valid UTF-8; a path or folder whose bytes are not also carries them (common/PathField.h).
Json list();

// Main thread: the path of the listed file that `asked` (an entry of list() as the page sends it
// back) names: the entry with the same bytes, else the only one shown with the same text. Nothing
// when no listed file is meant.
std::optional<std::string> find(const Json& asked);

// Adds a file, named as the system resolves it, to the list, later on the main thread; any
// thread may call it. Nothing for "/" or a relative path.
void note(const std::filesystem::path& file);

// Main thread: takes this program's entries off the list; other programs' stay.
void clear();

}  // namespace vd::files::Recent
