// The name the system gives a file: the path made absolute and every symbolic link in it followed,
// as opening the file would. Text rules alone name another file: "dir/link/../A.svg", where link
// points to dir/real/sub, is dir/real/A.svg to the system, not dir/A.svg.
#pragma once

#include <filesystem>

namespace vd {

// `path` as the system resolves it; a relative one counts from `cwd`. For a path that does not
// exist (yet), the longest leading part that exists is resolved and the rest kept as written
// (only "." parts dropped): a ".." after a missing folder names nothing the system could open.
std::filesystem::path resolvedPath(const std::filesystem::path& path, const std::filesystem::path& cwd);

}  // namespace vd
