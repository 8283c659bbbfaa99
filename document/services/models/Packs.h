// Model packs: the catalogue that Velk Mendo ships (which files make each model, their sizes,
// digests and addresses), the offer of a pack for the AI status records, and the download of one
// pack at a time into the models folder shared with Velk Mendo.
//
// A download resumes where a stopped or broken one ended; files already in place with their
// catalogue size are not fetched again; every fetched file must match its digest before it takes
// its final name; the pack's "model.json" is removed first and copied back last, so the AI
// features see the pack as installed only once it is complete. Progress and the result reach the
// page through the ticket tables.
#pragma once

#include "common/Json.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vd::files::Packs {

struct File {
  std::string name;    // a file of the pack folder
  std::string url;     // where it comes from
  int64_t bytes = 0;   // its exact size; 0 is never taken as already present
  std::string sha256;  // 64 hexadecimal digits
};

struct Pack {
  std::string dir;  // the pack's folder under the models folder and under the catalogue folder
  std::string label;
  std::string maker;
  std::string licence;
  std::vector<File> files;  // in download order
  std::optional<std::vector<std::string>> bundled;  // copied from the catalogue folder
};

// The catalogue folder (QIV_TEST_CATALOG, else Velk Mendo's) and the models folder
// (QIV_TEST_MODELS, else under Application Support).
std::filesystem::path mendo();
std::filesystem::path home();

// The catalogue's entry for the pack, read anew on each call; nothing when the catalogue is
// missing, unreadable or lacks the pack. A pack whose folder or file names are not plain names,
// whose digests are not 64 hexadecimal digits or whose sizes are negative or add up beyond 64
// bits counts as missing.
std::optional<Pack> pack(const std::string& name);
// The offer record for the AI status: "pack", "bytes", "label", "maker", "licence", "running".
std::optional<Json> offer(const std::string& name);

// Starts downloading the pack under the ticket and returns at once; when a download already
// runs, the ticket is finished at once with "A model is already downloading.".
void get(const std::string& name, const std::string& ticket);
// Stops the download under way (keeping what it has), or the next one to look. The program does
// not end before the stopped download has written its resume record (common/EndWait).
void stop();
// The program is ending: stops the download under way as stop() does, and starts no other.
void quit();
// The pack being downloaded, if any.
std::optional<std::string> running();
bool stopped();

// "999 MB", "1.0 GB".
std::string mb(int64_t bytes);
// A file's size, or -1.
int64_t size(const std::filesystem::path& file);
// SHA-256 of a file as 64 lowercase hexadecimal digits; nothing when it can't be read.
std::optional<std::string> digest(const std::filesystem::path& file);

// Fetches one file of a pack to its final place, resuming an earlier transfer when its record
// allows. The transfer's own files lie beside the target: "." + name + ".resume" (the record),
// "." + name + ".partial" (bytes received so far) and name + ".part" (complete, not yet checked).
class Fetcher {
 public:
  using Progress = std::function<void(int64_t received)>;
  Fetcher(File file, std::filesystem::path to, Progress progress);

  // Makes the fetcher current, runs it and lets it go; the failure's sentence, or nothing.
  static std::optional<std::string> get(const File& file, const std::filesystem::path& to, Progress progress);
  // Ends the transfer under way; what was received stays for the next attempt.
  void stop() { stop_ = true; }

 private:
  std::optional<std::string> run();
  File file_;
  std::filesystem::path to_;
  Progress progress_;
  std::atomic<bool> stop_{false};
};

}  // namespace vd::files::Packs
