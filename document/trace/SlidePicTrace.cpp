/*
 * Fetches a shape's picture from PowerPoint, keeps it as a file in the work folder and opens that
 * file as a document. The pasteboard carries the picture: its contents are set aside, the macro
 * copies the shape, the data is read off, and the old contents go back before the reply is judged.
 * The drawing package is preferred over the board's own rendering. Each failure ends in an alert
 * with no document opened.
 */
#include "document/trace/SlidePic.h"

#include "common/Files.h"
#include "common/MainQueue.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "document/base/Log.h"
#include "document/services/ai/AI.h"
#include "document/trace/PBSnapshot.h"
#include "document/windows/DocWindows.h"
#include "platform/Services.h"

#include <filesystem>
#include <system_error>

namespace vd::files::SlidePic {

namespace {

constexpr const char* kNoPicture = "PowerPoint did not hand over this picture.";

// The pasteboard's own rendering of the shape, kept as it was found; it is made into a PNG only
// when the drawing package gave nothing better.
struct BoardPicture {
  std::string type;
  std::string data;
};

std::optional<BoardPicture> boardPicture(platform::Pasteboard& board) {
  // The order is the preference: PNG needs no conversion. The first type present is final, even if
  // converting it fails later.
  for (const char* type : {pngType, tiffType, pdfType})
    if (auto data = board.data(type)) return BoardPicture{type, std::move(*data)};
  return std::nullopt;
}

std::optional<std::string> asPNG(const BoardPicture& picture) {
  if (picture.type == pngType) return picture.data;
  if (picture.type == pdfType) return renderPDF(picture.data);
  // TIFF becomes a PNG, since the file is kept and read under the extension "png".
  auto decoded = Img::cg(picture.data);
  if (!decoded) return std::nullopt;
  return Img::png(*decoded);
}

void alert(const std::string& message) { DocWindows::shared().alert(message); }

void traceNow(const std::string& slide, const std::string& shape) {
  auto board = platform::services().pasteboard;
  PBSnapshot snapshot = PBSnapshot::take(*board);
  std::string reply = run("Qiv_CopyPic", {slide, shape});
  std::optional<Unpacked> unpacked;
  std::optional<BoardPicture> fromBoard;
  // After a failed copy the board may still hold something unrelated, so it is read only on
  // success.
  if (startsWith(reply, "OK|")) {
    if (auto package = board->data(gvml)) unpacked = unpack(*package);
    fromBoard = boardPicture(*board);
  }
  // This comes before the first early return, so the old contents come back on failure too.
  snapshot.restore(*board);

  auto read = readReply(reply, slide, shape);
  if (auto* message = std::get_if<std::string>(&read)) return alert(*message);
  Copied& copied = std::get<Copied>(read);

  std::string bytes, ext;
  if (unpacked && unpacked->ext == "svg") {
    bytes = std::move(unpacked->data);
    ext = "svg";
    copied.origin["graphic"] = true;
  } else {
    if (unpacked) {
      if (auto picture = Img::cg(unpacked->data)) {
        // A picture that decodes but cannot be encoded ends here; one that does not decode leaves
        // `ext` empty and falls through to the board's rendering.
        auto png = Img::png(cropped(std::move(*picture), unpacked->crop));
        if (!png) return alert(kNoPicture);
        bytes = std::move(*png);
        ext = "png";
      }
    }
    if (ext.empty() && fromBoard) {
      if (auto png = asPNG(*fromBoard)) {
        bytes = std::move(*png);
        ext = "png";
      }
    }
    if (ext.empty()) return alert(kNoPicture);
  }

  const std::filesystem::path folder = AI::work() / "slide";
  std::error_code ignored;
  // A failure here needs no check of its own, since the write below then fails and reports it.
  std::filesystem::create_directories(folder, ignored);
  const std::filesystem::path file = folder / fileName(copied.name, ext);
  std::error_code error;
  if (!writeFileAtomically(file, bytes, &error)) return alert("Could not keep the picture: " + error.message());

  log("Image Trace: " + oneLine(copied.name) + " from slide " + oneLine(slide) + " (" + ext + ", " +
      formatInt(int64_t(bytes.size())) + " bytes)");
  std::string title = (ext == "svg" ? std::string("Edit - ") : tracePrefix()) + copied.name;
  DocWindows::shared().open(file, false, Json::object({{"origin", copied.origin}, {"title", title}}), nullptr);
}

}  // namespace

void trace(const std::string& slide, const std::string& shape) {
  // The strings are captured by value because the caller's may be gone when the queue runs this.
  MainQueue::async([slide, shape] { traceNow(slide, shape); });
}

}  // namespace vd::files::SlidePic
