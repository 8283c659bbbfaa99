// The picture inside PowerPoint's drawing package. The package is read in memory: entry names
// and relationship targets are only compared with each other, never made into paths, and a
// target that leaves the package (an external link, an absolute path, a "../" past its root)
// or names a link entry counts as none.
#include "document/trace/SlidePic.h"

#include "common/Numbers.h"
#include "common/Text.h"
#include "document/base/Settings.h"
#include "document/trace/SlidePicScan.h"
#include "document/trace/ZipReader.h"

namespace vd::files::SlidePic {

namespace {

// Limits for a clipboard package: a handful of parts, each no larger than a file the program
// would open.
ZipReader::Limits packageLimits() {
  ZipReader::Limits limits;
  limits.maxEntries = 4096;
  limits.maxEntryBytes = uint64_t(std::max<int64_t>(settings().MAX_BYTES, 0));
  return limits;
}

// The part name of `path` inside the package with "." and empty steps dropped and ".." taken
// back; nothing when it is absolute or climbs out of the package.
std::optional<std::string> partName(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> steps;
  for (auto& step : split(path, '/')) {
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (steps.empty()) return std::nullopt;
      steps.pop_back();
      continue;
    }
    steps.push_back(std::move(step));
  }
  if (steps.empty()) return std::nullopt;
  return join(steps, "/");
}

std::string_view folderOf(std::string_view part) {
  size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}

std::string_view fileOf(std::string_view part) {
  size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? part : part.substr(slash + 1);
}

std::string extensionOf(std::string_view part) {
  std::string_view file = fileOf(part);
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return lowerASCII(file.substr(dot + 1));
}

// The drawing part: the first plain entry, in the archive's order, whose clean name lies in a
// "drawings" folder, ends in ".xml" and is no relationships part.
const ZipReader::Entry* drawingPart(const ZipReader& zip) {
  for (const auto& entry : zip.entries()) {
    if (entry.link || entry.folder || partName(entry.name) != entry.name) continue;
    if (entry.name.find("drawings/") != std::string::npos && endsWith(entry.name, ".xml") &&
        entry.name.find("_rels") == std::string::npos)
      return &entry;
  }
  return nullptr;
}

double insetValue(std::string_view element, std::string_view side) {
  auto digits = SlidePicScan::inset(element, side);
  if (!digits) return 0;
  auto value = parseDouble(*digits);
  return value ? *value : 0;
}

// The part that relationship `id` points to: the first relationship with that id and a target
// decides.
std::optional<std::string> target(std::string_view rels, std::string_view drawing, std::string_view id) {
  for (auto element : SlidePicScan::relationships(rels)) {
    if (SlidePicScan::attribute(element, "Id") != id) continue;
    auto to = SlidePicScan::attribute(element, "Target");
    if (!to) continue;
    if (SlidePicScan::attribute(element, "TargetMode") == "External") return std::nullopt;
    // A scheme ("file:", "http:") before the first "/" makes the target an outside address.
    size_t colon = to->find(':');
    if (colon != std::string_view::npos && colon < to->find('/')) return std::nullopt;
    if (to->front() == '/') return std::nullopt;
    std::string folder(folderOf(drawing));
    return partName(folder.empty() ? std::string(*to) : folder + "/" + std::string(*to));
  }
  return std::nullopt;
}

std::optional<std::string> readPart(const ZipReader& zip, const std::string& name) {
  const auto* entry = zip.find(name);
  if (!entry) return std::nullopt;
  return zip.read(*entry);
}

}  // namespace

std::optional<Unpacked> unpack(std::string_view package) {
  auto zip = ZipReader::open(package, packageLimits());
  if (!zip) return std::nullopt;
  const auto* drawingEntry = drawingPart(*zip);
  if (!drawingEntry) return std::nullopt;
  const std::string& drawing = drawingEntry->name;
  auto text = zip->read(*drawingEntry);
  if (!text || !isValidUTF8(*text)) return std::nullopt;
  std::string folder(folderOf(drawing));
  std::string relsName = (folder.empty() ? "" : folder + "/") + "_rels/" + std::string(fileOf(drawing)) + ".rels";
  std::string rels = readPart(*zip, relsName).value_or("");
  if (!isValidUTF8(rels)) rels.clear();

  std::array<double, 4> crop{};
  if (auto element = SlidePicScan::sourceRect(*text)) {
    const char* sides[] = {"l", "t", "r", "b"};
    for (size_t i = 0; i < 4; ++i) crop[i] = insetValue(*element, sides[i]);
  }

  auto vector = SlidePicScan::embed(*text, "<asvg:svgBlip");
  if (!vector) vector = SlidePicScan::embed(*text, "svgBlip");
  if (vector) {
    if (auto part = target(rels, drawing, *vector))
      if (auto bytes = readPart(*zip, *part)) return Unpacked{std::move(*bytes), "svg", crop};
  }

  auto raster = SlidePicScan::embed(*text, "<a:blip");
  if (!raster) return std::nullopt;
  auto part = target(rels, drawing, *raster);
  if (!part) return std::nullopt;
  auto bytes = readPart(*zip, *part);
  if (!bytes) return std::nullopt;
  return Unpacked{std::move(*bytes), extensionOf(*part), crop};
}

}  // namespace vd::files::SlidePic
