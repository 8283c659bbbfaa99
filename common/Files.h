// Small file helpers: whole-file reads with a size bound, atomic writes, appends.
// None throws; failures come back as nothing / false.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vd {

// Reads a regular file whole; nothing when it is missing, not a regular file (a FIFO or device
// would block or never end) or larger than `maxBytes`. At most `maxBytes` + 1 bytes are ever read,
// also from a file that grows meanwhile. On failure `error`, when given, tells why: the system's
// error, is_a_directory, not_supported for other files that are not regular, file_too_large, or
// not_enough_memory when the bytes do not fit in memory.
std::optional<std::string> readFile(const std::filesystem::path& file, uint64_t maxBytes = UINT64_MAX,
                                    std::error_code* error = nullptr);

// Writes through a temporary file in the same folder and renames it over the target, creating
// missing parent folders, so the target is always the old file or the whole new one. No failure
// leaves the temporary file behind, nor does the end of the process: the write is work the end
// waits for, and removes when it waits no longer (common/EndWait). On failure `error`, when
// given, tells why (operation_canceled once the end has stopped waiting).
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::error_code* error = nullptr);

// Appends with O_APPEND in one write() call, so whole lines from several processes never mix.
// Creates the file (0644) but not its folder.
bool appendToFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace vd
