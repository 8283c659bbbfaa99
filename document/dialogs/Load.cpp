/*
 * Turns one file into a JSON record: it checks the size, reads the whole file, then lets the
 * extension, and for PDF-like files also the content, choose the kind and payload. Dravo documents
 * travel as text, PDFs as converted pages and the rest as Base64. Each refusal returns a fresh
 * failure record, so a half-filled one does not reach the caller.
 */
#include "common/Base64.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/PathField.h"
#include "common/Text.h"
#include "document/base/Log.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "document/pdf/ConversionGate.h"
#include "document/pdf/PDFToSVG.h"
#include "document/services/pictures/Img.h"

#include <algorithm>

namespace vd::files {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxPages = 60;
constexpr size_t kMarkerWindow = 1024;
constexpr int64_t kMiB = 1048576;

Json failure(const std::string& message) { return {{"ok", false}, {"done", true}, {"msg", message}}; }

// "%PDF" wholly inside the first 1024 bytes.
bool hasPdfMarker(std::string_view data) {
  // substr shortens the window for smaller files, so empty data is simply no match. A marker
  // starting at byte 1020 is found, one at 1021 is not.
  return data.substr(0, kMarkerWindow).find("%PDF") != std::string_view::npos;
}

}  // namespace

Json Dialogs::load(const fs::path& file) {
  std::string name = file.filename().string();
  std::string ext = file.extension().string();
  // Drops the dot and the case: "Plan.PDF" gives "pdf". A file named just ".pdf" has no extension
  // and ends in the last branch below.
  if (!ext.empty()) ext = lowerASCII(ext.substr(1));
  Json record = {{"ok", true}, {"done", true}, {"name", name}, {"ext", ext}};
  putPath(record, "folder", file.parent_path().string());

  // A PDF's bytes, parsed objects and pages add up when several open at once: they take turns.
  std::optional<ConversionGate::Slot> turn;
  // Decided by extension because nothing is read yet; a file waiting for its turn thus holds no
  // bytes in memory. The slot is kept until the function returns, on failures too.
  if (ext == "ai" || ext == "pdf" || ext == "eps") turn.emplace(ConversionGate::shared());

  const int64_t maxBytes = settings().MAX_BYTES;
  std::error_code ec;
  uintmax_t size = fs::file_size(file, ec);
  if (ec) return failure("Could not read " + name + ": " + ec.message());
  if (size > uintmax_t(maxBytes))
    return failure(name + " is " + formatInt(int64_t(size / kMiB)) + " MB - Dravo opens files up to " +
                   formatInt(maxBytes / kMiB) + " MB.");
  // The limit is passed again because the file can grow after its size was taken.
  auto data = readFile(file, uint64_t(maxBytes), &ec);
  if (!data) return failure("Could not read " + name + ": " + ec.message());

  bool pdf = hasPdfMarker(*data);
  const auto& images = IMAGES();
  if (ext == "dravo") {
    // The text goes into the record as a JSON string, which has to be valid UTF-8, so that is
    // checked along with the marker word.
    if (!isValidUTF8(*data) || data->find("velk-dravo") == std::string::npos)
      return failure(name + " is not a Velk Dravo document.");
    record["kind"] = "dravo";
    record["text"] = *data;
  } else if (std::find(images.begin(), images.end(), ext) != images.end()) {
    auto prepared = Img::forPage(*data, ext);
    if (!prepared) return failure(name + " could not be read as a picture.");
    record["kind"] = "image";
    record["b64"] = base64Encode(*prepared);
  } else if ((ext == "ai" || ext == "pdf" || ext == "eps") && pdf) {
    std::vector<std::string> notes;
    auto pages = PDFToSVG::convert(*data, kMaxPages, notes);
    // Logged before the check for pages, so the notes are kept even when the conversion yields
    // nothing.
    for (const auto& note : notes) log(name + ": " + note);
    if (pages.empty()) return failure(name + " could not be read as a PDF (damaged or password protected).");
    record["kind"] = "pdf";
    record["pages"] = std::move(pages);
  } else if (ext == "ai" || ext == "pdf") {
    // Reached by .ai and .pdf files without the marker near their start. An .eps without it is not
    // refused but passed on in the last branch.
    return failure(name +
                   " is an old Illustrator file (PostScript, before Illustrator CS) that Dravo can not "
                   "read. In Illustrator: File > Save As > Illustrator with 'Create PDF Compatible "
                   "File' ticked, or save it as SVG or PDF.");
  } else if (ext == "svg" || ext == "svgz") {
    record["kind"] = "svg";
    // Encoded as stored: an .svgz is not unpacked here.
    record["b64"] = base64Encode(*data);
  } else {
    // PowerPoint files, EPS without a PDF inside, and everything else go to the page as stored.
    record["kind"] = "pptx";
    record["b64"] = base64Encode(*data);
  }
  log("Opened " + name + " (" + formatInt(int64_t(data->size())) + " bytes).");
  return record;
}

}  // namespace vd::files
