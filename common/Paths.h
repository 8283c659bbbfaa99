// Every file place the programs use, under the user's home folder in the "Library/…" form the
// programs have always used. The home folder is read from HOME each time, so tests point the
// whole program at a temporary folder by setting HOME.
#pragma once

#include <filesystem>
#include <string>

namespace vd::Paths {

using std::filesystem::path;

path home();                 // HOME, else the password database's home folder
path library();              // ~/Library
path logFile();              // ~/Library/Logs/Velk Dravo.log
path caches();               // ~/Library/Caches/Velk Dravo
path preferences();          // ~/Library/Preferences
path applicationScripts();   // ~/Library/Application Scripts/com.microsoft.Powerpoint
path runtimeFolder();        // per-user 0700 folder for local sockets ($XDG_RUNTIME_DIR or ~/Library/Caches)

// True when `candidate` (after resolving "." and "..") lies inside `folder`.
bool isInside(const path& folder, const path& candidate);

}  // namespace vd::Paths
