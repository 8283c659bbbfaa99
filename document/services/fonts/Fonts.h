// The font services of the document page: the installed families, single-face font files,
// text set as outlines and one shaped line with its glyphs.
//
// On Linux the faces come from fontconfig (TrueType and CFF faces only), tables, shaping and
// outlines from HarfBuzz, and the line layout (bidirectional order, script runs, fallback for
// characters a face lacks) from ICU; see LineLayout.h. Every operation is safe to call from
// several threads at once and none fails: odd input takes defaults.
#pragma once

#include "common/Json.h"
#include "common/OpenFile.h"
#include "document/services/fonts/FontFace.h"
#include "document/services/fonts/FontScripts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vd::files::Fonts {

// Faces whose files lie under this folder are the system's own ("web" false in the list).
inline constexpr std::string_view visible = "/usr/share/fonts/";

// The font manager's weight (0..15, 5 regular, 9 bold) as a CSS weight.
int css(int64_t managerWeight);
// An OpenType weight class on the font manager's 0..15 scale.
int managerWeight(double weightClass);

// The installed families with their faces (JSON family records), sorted by family name; built
// once and then kept.
Json list();

// A font file holding the one face whose PostScript name is exactly `postScriptName`, rebuilt
// from its tables; none when no such face is installed, or when its tables overlap or exceed
// the budget of FontTables.h. Recently built files are kept up to a bound in bytes.
std::optional<std::string> data(std::string_view postScriptName);
// True when the bytes are longer than 4 and begin with "OTTO".
bool isCFF(std::string_view bytes);

// data()'s font file for a server to send. It is written once to an unnamed file on disk and sent
// from a descriptor of its own, so that however many clients read it, and however slowly, it costs
// no memory; files of recently asked faces are kept, up to a bound. It stays in memory only when
// no such file can be written.
struct File {
  bool cff = false;               // isCFF of its bytes
  std::optional<OpenFile> disk;   // the file on disk
  std::string bytes;              // the bytes, when there is no file on disk
};
// None when data() would give none.
std::optional<File> file(std::string_view postScriptName);

// A font file in sfnt layout from its tables (tags ascending is not required); none when there
// are more tables than the header can describe.
std::optional<std::string> sfnt(bool cff, std::vector<std::pair<uint32_t, std::string_view>> tables);

// A face at a size in points: what text is set in.
struct Font {
  std::shared_ptr<const FontFace> face;
  double size = 12;
  // Design units to points.
  double scale() const { return size / face->unitsPerEm(); }
  double ascent() const { return face->ascender() * scale(); }
  double descent() const { return face->descender() * scale(); }
};

// The face to set text in: the face named `ps` exactly, else the closest member of `family` by
// weight and slant, else what fontconfig gives for "Helvetica". None only when no usable face is
// installed at all.
std::optional<Font> ctFont(const std::optional<std::string>& ps, const std::optional<std::string>& family,
                           int64_t weight, bool italic, double size);

// True when the text is to be laid out right to left: "rtl" and "ltr" decide; anything else
// takes the first scalar found in RTL or LTR.
bool rtl(std::string_view text, std::string_view dir);

// How much one request may lay out and draw: UTF-16 code units of text and path elements,
// shared by the items of one request. Once either is spent, further glyphs are left out.
struct OutlineBudget {
  size_t units = size_t(1) << 20;
  size_t elements = size_t(1) << 20;
};

// The outline item's text as path data in page coordinates (y down, origin at the box's top left).
std::string outline(const Json& item, OutlineBudget& budget);
std::string outline(const Json& item);

// One shaped line with its glyphs, as the JSON text of the answer; `korvel` adds the Korvel
// edition's keys and glyph flags.
std::string shape(const Json& request, bool korvel);

// Font size read from a request: a missing, non-finite or odd value gives 12, and the size is
// kept within 0..kMaxSize points.
inline constexpr double kMaxSize = 10000;
double requestSize(const Json& request);

}  // namespace vd::files::Fonts
