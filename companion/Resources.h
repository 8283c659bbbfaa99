// Where the companion's shipped resources are (the gradient template folder, the ribbon helper
// script, the .desktop file): the folder "companion/resources" of the tree the program was built
// in. The program runs from build/bin of that tree, so the folder is found from the program's
// own location as <program folder>/../../companion/resources, the way a bundle finds its
// resource folder next to its executable.
#pragma once

#include <filesystem>

namespace vd::companion {

std::filesystem::path resourcesFolder();

}  // namespace vd::companion
