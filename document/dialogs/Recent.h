// The program's recent documents: the desktop's shared recently-used list (GLib's bookmark file,
// ~/.local/share/recently-used.xbel), entries this program noted, newest first.
#pragma once

#include "common/Json.h"

#include <filesystem>

namespace vd::files::Recent {

// Main thread: {"name", "path", "folder"} of the first 16 recent files that still exist.
Json list();

// Adds a file, named as the system resolves it, to the list, later on the main thread; any
// thread may call it. Nothing for "/" or a relative path.
void note(const std::filesystem::path& file);

// Main thread: takes this program's entries off the list; other programs' stay.
void clear();

}  // namespace vd::files::Recent
