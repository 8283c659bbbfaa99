// The gradient template package: the parts of the template presentation that ships with the
// companion, with its first slide replaced by the swatch slide, as a stored zip archive. The
// add-in's template-fill macro receives it (base64) and copies the swatches' fills.
//
// The template folder holds the package's parts laid out as in the package; every regular file
// below it is a part named by its path from the folder. "[Content_Types].xml", "_rels/.rels" and
// "ppt/presentation.xml" must be there; "ppt/slides/slide1.xml" is always the generated slide.
// Names beginning with "._" and ".DS_Store" (with everything below such a folder), symbolic links
// and anything that resolves outside the folder are left out.
#pragma once

#include "companion/gradient/Failure.h"
#include "companion/gradient/Swatch.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vd::companion::GradTemplate {

// The template folder of this process, worked out on first use and kept.
const std::filesystem::path& dir();

// The folder that QIVDRA_GRADTPL (`setting`) chooses: its value when set and not empty (a
// relative path counts from the current folder), else "gradtpl" in `resources`.
std::filesystem::path templateFolder(const std::optional<std::string>& setting,
                                     const std::filesystem::path& resources);

// The package bytes from `dir()` (or `folder`), stamped with the clock's current time. Reads the
// folder anew on every call.
Built build(const std::vector<Item>& items);
Built build(const std::vector<Item>& items, const std::filesystem::path& folder);

}  // namespace vd::companion::GradTemplate
