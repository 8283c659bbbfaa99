// Window frames kept across runs in the program's Defaults store, under "frame " + the
// window's autosave name, as [x, y, width, height].
#pragma once

#include "common/Defaults.h"
#include "common/Rect.h"

#include <optional>
#include <string>

namespace vd::platform {

// The saved frame; nothing when none was saved or the entry is damaged or has no area.
std::optional<Rect> savedFrame(const Defaults& store, const std::string& name);
void saveFrame(Defaults& store, const std::string& name, const Rect& frame);

}  // namespace vd::platform
