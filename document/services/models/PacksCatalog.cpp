/*
 * Looks a pack up by name in a JSON catalogue on disk and gives the downloader what it needs to
 * fetch and check it. pack() parses the whole file afresh on each call; its decoding helpers throw
 * on malformed entries, and it turns that into an empty result. offer() builds on pack() to
 * describe a download in JSON. size() and digest() look at files already on disk, for the
 * downloader to compare with the catalogue.
 */
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "document/base/NetworkModule.h"
#include "document/base/Settings.h"
#include "document/services/ai/AI.h"
#include "document/services/models/Packs.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <memory>

namespace vd::files::Packs {

namespace fs = std::filesystem;

namespace {

// Far above any real catalogue; a bigger file is not one.
constexpr uint64_t kCatalogLimit = 16 * 1024 * 1024;

std::optional<fs::path> fromEnvironment(const char* name) {
  const auto& env = settings().ENV;
  if (auto it = env.find(name); it != env.end()) return fs::path(it->second);
  return std::nullopt;
}

// A name that stays one entry of its folder.
bool plainName(const std::string& name) {
  // A slash or ".." would lead out of the folder the name is joined to, and an embedded NUL would
  // cut the name short in C calls.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool hexDigest(const std::string& text) {
  // A SHA-256 sum is 32 bytes, so 64 digits. Upper case passes too, because the downloader lowers
  // the catalogue's digits before comparing.
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Strict reading: a missing key or a value of another type makes the catalogue unreadable.
struct Unreadable {};

const Json& member(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) throw Unreadable{};
  return object.at(key);
}

std::string text(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) throw Unreadable{};
  return value.get<std::string>();
}

// Sizes are whole numbers within 64 bits; a fraction or a number beyond 64 bits is unreadable.
int64_t integer(const Json& object, const char* key) {
  const Json& value = member(object, key);
  // Unsigned values have to be handled first: 2^63 would also pass is_number_integer() and come
  // out of get<int64_t>() negative. Negative numbers are let through here and refused by usable().
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) throw Unreadable{};
    return int64_t(value.get<uint64_t>());
  }
  if (!value.is_number_integer()) throw Unreadable{};
  return value.get<int64_t>();
}

Pack decodePack(const Json& entry) {
  Pack pack;
  pack.dir = text(entry, "dir");
  pack.label = text(entry, "label");
  pack.maker = text(entry, "maker");
  pack.licence = text(entry, "licence");
  const Json& files = member(entry, "files");
  if (!files.is_array()) throw Unreadable{};
  for (const Json& f : files)
    pack.files.push_back({text(f, "name"), text(f, "url"), integer(f, "bytes"), text(f, "sha256")});
  // Missing and null both leave `bundled` unset, while an empty array sets it to an empty list.
  if (entry.contains("bundled") && !entry.at("bundled").is_null()) {
    const Json& bundled = entry.at("bundled");
    if (!bundled.is_array()) throw Unreadable{};
    std::vector<std::string> names;
    for (const Json& name : bundled) {
      if (!name.is_string()) throw Unreadable{};
      names.push_back(name.get<std::string>());
    }
    pack.bundled = std::move(names);
  }
  return pack;
}

// Whether the pack can be fetched safely: every name a plain name, every digest well formed,
// every size non-negative and the total within 64 bits.
bool usable(const Pack& pack) {
  if (!plainName(pack.dir)) return false;
  int64_t total = 0;
  for (const File& f : pack.files) {
    if (!plainName(f.name) || !hexDigest(f.sha256) || f.bytes < 0) return false;
    // Compared by subtraction because the sum could overflow: with a total of 10 so far, a file of
    // the maximum minus 5 exceeds the maximum minus 10 and is refused. offer() can then add the
    // sizes unchecked.
    if (f.bytes > std::numeric_limits<int64_t>::max() - total) return false;
    total += f.bytes;
  }
  for (const std::string& name : pack.bundled.value_or(std::vector<std::string>{}))
    if (!plainName(name)) return false;
  return true;
}

}  // namespace

fs::path mendo() {
  return fromEnvironment("QIV_TEST_CATALOG").value_or(AI::mendoFolder() / "catalog");
}

fs::path home() {
  if (auto folder = fromEnvironment("QIV_TEST_MODELS")) return *folder;
  return AI::userModels();
}

std::optional<Pack> pack(const std::string& name) {
  auto bytes = readFile(mendo() / "catalog.json", kCatalogLimit);
  if (!bytes) return std::nullopt;
  auto catalog = parseJson(*bytes);
  if (!catalog) return std::nullopt;
  try {
    const Json& packs = member(*catalog, "packs");
    if (!packs.is_object()) return std::nullopt;
    // Every entry must decode for the catalogue to be readable at all.
    std::optional<Pack> found;
    for (auto it = packs.begin(); it != packs.end(); ++it) {
      Pack decoded = decodePack(it.value());
      if (it.key() == name) found = std::move(decoded);
    }
    // Only the wanted entry has to be usable: a bad file name in another pack does not hide this
    // one, though a value of the wrong type there does.
    if (found && !usable(*found)) return std::nullopt;
    return found;
  } catch (const Unreadable&) {
    return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// running() locks the downloader's mutex, so this must not be called while that is held.
std::optional<Json> offer(const std::string& name) {
  auto found = pack(name);
  if (!found) return std::nullopt;
  int64_t total = 0;
  for (const File& f : found->files) total += f.bytes;
  return Json{{"pack", name},
              {"bytes", total},
              {"label", found->label},
              {"maker", found->maker},
              {"licence", found->licence},
              {"running", running() == name}};
}

// Decimal units, megabytes rounded down with a floor of 1: 500,000 bytes give "1 MB", 999,999,999
// give "999 MB" and 1,000,000,000 give "1.0 GB".
std::string mb(int64_t bytes) {
  if (bytes > 999999999) return formatFixed(double(bytes) / 1e9, 1) + " GB";
  return formatInt(std::max<int64_t>(1, bytes / 1000000)) + " MB";
}

// The result is -1 for a missing or unreadable file. That is below every size a usable pack may
// name, so the downloader's comparisons treat such a file as absent.
int64_t size(const fs::path& file) {
  std::error_code ec;
  auto n = fs::file_size(file, ec);
  if (ec || n > uint64_t(std::numeric_limits<int64_t>::max())) return -1;
  return int64_t(n);
}

std::optional<std::string> digest(const fs::path& file) {
  const NetworkCalls* calls = network();
  if (!calls) return std::nullopt;
  const NetworkCalls& api = *calls;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(api.md_ctx_new(), api.md_ctx_free);
  bool ok = context && api.digest_init(context.get(), api.sha256(), nullptr) == 1;
  // Large pieces keep the system calls few; the memory stays the same whatever the file's size.
  constexpr size_t kPiece = 16 * 1024 * 1024;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPiece]);
  while (ok) {
    ssize_t n = ::read(fd, buffer.get(), kPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ok = api.digest_update(context.get(), buffer.get(), size_t(n)) == 1;
  }
  ::close(fd);
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok || api.digest_final(context.get(), sum, &length) != 1) return std::nullopt;
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    // High half first: the byte 0x3a becomes "3" and then "a", always two digits, so 32 bytes give
    // the 64 that hexDigest() asks for.
    out += hex[sum[i] >> 4];
    out += hex[sum[i] & 15];
  }
  return out;
}

}  // namespace vd::files::Packs
