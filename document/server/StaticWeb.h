// The editor's page files under /web/ and the plain (non-JSON) answers of the server.
//
// The web folder is "web" in the program's part of the shipped resources (common/Resources.h)
// when it holds doc.html; else there is none and every /web/ request is not found. Only files
// directly inside the folder are served, whatever their size: a file is sent from its descriptor
// as the client reads it, never read into memory. A link inside the folder is followed only when
// it leads to a file directly in the folder.
#pragma once

#include "common/LoopbackServer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vd::files::StaticWeb {

// The web folder, worked out once.
const std::optional<std::filesystem::path>& dir();
// The web folder that belongs to a program file.
std::optional<std::filesystem::path> find(const std::filesystem::path& programFile);

// Content types by lower-case file extension; others are "application/octet-stream".
const std::map<std::string, std::string>& TYPES();

// The answer to GET of a path that begins with "/web/": the head with the file open to follow it.
WireAnswer serve(std::string_view path);
// The same from a given folder (none: nothing is found).
WireAnswer serve(const std::optional<std::filesystem::path>& folder, std::string_view path);

// The head of a plain answer with that status, content type and body length.
std::string head(int status, std::string_view type, uint64_t length);
// A complete answer with that status, content type and body, without cross-origin headers.
std::string raw(int status, std::string_view type, std::string_view body);

}  // namespace vd::files::StaticWeb
