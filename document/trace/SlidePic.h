// The picture trace: one picture shape of a PowerPoint slide copied into a new document window.
//
// trace() saves the pasteboard, has the add-in's copy macro put the shape on the pasteboard,
// takes the best picture PowerPoint left there (the picture file from inside PowerPoint's own
// drawing package before the pasteboard's rendered picture), puts the user's pasteboard back,
// keeps the picture in the caches folder ("slide") and opens it in a new window with the shape's
// name and frame, so the page can place its result where the picture was. Everything runs on the
// main thread, one trace at a time; failures end in an alert.
//
// On Linux the copy runs through the AppleScript seam, which reports PowerPoint as not running,
// and the pasteboard seam is empty; unpack, cropped and renderPDF work on any bytes.
#pragma once

#include "common/Json.h"
#include "document/services/pictures/Img.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vd::files::SlidePic {

// PowerPoint's pasteboard type for drawing content: a zip package of DrawingML parts.
inline constexpr const char* gvml = "com.microsoft.Art--GVML-ClipFormat";
inline constexpr const char* pngType = "public.png";
inline constexpr const char* tiffType = "public.tiff";
inline constexpr const char* pdfType = "com.adobe.pdf";

// Queues the trace of `shape` on `slide` (both non-empty) for the main thread and returns.
void trace(const std::string& slide, const std::string& shape);

// Runs the add-in macro `macro` with `params` in PowerPoint on the calling (main) thread and
// returns its reply: the macro's answer, or a text beginning with "ERR|".
std::string run(const std::string& macro, const std::vector<std::string>& params);
// The AppleScript that run() compiles.
std::string script(const std::string& macro, const std::vector<std::string>& params);

// The picture found in a drawing package: its bytes, its extension in lower case ("svg" for a
// vector picture) and the crop insets left, top, right, bottom in thousandths of a percent
// (100000 = the whole side; a positive inset cuts that side away).
struct Unpacked {
  std::string data;
  std::string ext;
  std::array<double, 4> crop{};
};
// The picture of PowerPoint's drawing package; nothing when the package holds none that can be
// read safely.
std::optional<Unpacked> unpack(std::string_view package);

// Page 1 of a PDF drawn as a PNG whose longer side is 2000 pixels, over transparency.
std::optional<std::string> renderPDF(std::string_view pdf);

// The picture with the crop insets cut away; unchanged when all four are 0 or nothing is left.
Picture cropped(Picture image, const std::array<double, 4>& crop);

// What the copy macro's reply says: the origin record for the new window, or the alert's text.
struct Copied {
  std::string name;
  Json origin;
};
std::variant<Copied, std::string> readReply(std::string_view reply, const std::string& slide,
                                            const std::string& shape);

// The file name the picture is kept under: the name with "/" and NUL made "-", cut to 80
// characters, then "." and the extension.
std::string fileName(std::string_view name, std::string_view ext);

// The window title's prefix for a picture that is not SVG, by edition.
std::string tracePrefix();

}  // namespace vd::files::SlidePic
