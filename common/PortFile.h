// How a program asked for any free port (port 0, a test switch) tells the test which port it
// got: main reserves the listener for its server (reserveLoopbackPort) before
// anything reads the port, and writes the number, in decimal and a line feed, to the file
// "port" in its runtime folder. The file is written atomically, so a reader sees the whole
// number or no file; connections made as soon as it exists wait in the listener's backlog.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vd {

// The file in `runtimeFolder` that holds the port.
std::filesystem::path portFile(const std::filesystem::path& runtimeFolder);

// Reserves the listener and writes the file. The port, or nothing with the sentence in `problem`.
std::optional<uint16_t> reserveAndReportPort(const std::filesystem::path& runtimeFolder, std::string* problem);

}  // namespace vd
