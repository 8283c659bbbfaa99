// The Window menu's list of the program's open windows: each by its title, and where two or more
// share one, with the folder of its file ("Photo.png — Pictures"), the folder's whole path where
// the folders' names are shared too. A window without a file shows its title alone. The window in
// front is marked; choosing one brings it forward.
#pragma once

#include "document/windows/DocWindows.h"
#include "platform/ui/MenuBar.h"

#include <string_view>
#include <vector>

namespace vd::files {

// The action of a listed window is this prefix followed by its document id (none for the start
// window).
inline constexpr std::string_view kShowWindowPrefix = "showWindow:";

std::vector<platform::ListedWindow> windowsMenuList(const std::vector<OpenWindow>& windows);

}  // namespace vd::files
