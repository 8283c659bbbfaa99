// The facts of one PDF font dictionary that text conversion needs: how a shown string splits into
// codes, the text and the advance of each code, and the face named on the SVG text.
//
// `make` reads simple fonts (Widths; Type 3 widths scaled by the FontMatrix; the base encoding
// named by the font, else the embedded program's own, with the Differences on top), Type 0 fonts
// (the descendant's DW and W, and the character collection its CIDs belong to) and the ToUnicode
// CMap of either, and looks the PostScript name up among the installed faces. Codes stay within
// one byte for simple fonts and two bytes for Type 0 fonts; every code filled from a table is
// charged to the page's budget, so a small hostile stream cannot fill billions of entries. Nothing here fails: missing or ill-typed entries leave
// defaults.
//
// A font belongs to one page converter and is used on its thread only; `recover` builds its
// reverse map once, lazily.
#pragma once

#include "document/pdf/CidTables.h"
#include "document/pdf/FontProgram.h"
#include "document/pdf/InstalledFonts.h"
#include "document/pdf/PdfObject.h"
#include "document/pdf/PdfScanner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vd::files {

class PDFFont {
 public:
  // A new font with the facts of the font dictionary `dict`; reads are charged to `budget`.
  // Embedded programs' encodings are looked up in, and added to, `programs` when given.
  static std::shared_ptr<const PDFFont> make(const PdfObject& dict, ScanBudget& budget,
                                             ProgramEncodings* programs = nullptr);

  // Reads the bfchar and bfrange sections of a ToUnicode CMap into `toUni`, the character
  // sections first. Codes beyond `maxCode()` are left out.
  void parseCMap(std::string_view text, ScanBudget& budget);

  // The text of a glyph name: the built-in table, one-character names, the Adobe Glyph List,
  // "uniXXXX..." and "uXXXX[XX]"; a suffix after "." is dropped and "_" joins ligature parts.
  static std::optional<std::string> glyphUnicode(std::string_view name);
  // The text of a code in the Windows code page the converter assumes for simple fonts.
  static std::optional<std::string> winAnsi(int64_t code);

  // The text a code shows: its ToUnicode or encoding text, else its CID's character in the named
  // collection, else what `recover` finds; possibly empty.
  std::string codeText(uint32_t code) const;
  // A text for a code that the font maps to none, from the installed face; possibly empty.
  std::string recover(uint32_t code) const;
  // Glyph number of the installed face -> the character it draws; empty unless the face is
  // installed and the codes are its glyph numbers.
  const std::unordered_map<uint32_t, std::string>& reverse() const;

  // The highest code a shown string can hold.
  uint32_t maxCode() const { return twoByte ? 0xFFFF : 0xFF; }

  bool twoByte = false;
  std::unordered_map<uint32_t, std::string> toUni;
  std::unordered_map<uint32_t, double> widths;  // thousandths of the text size
  double dw = 0;
  std::string ps;
  std::string family;
  int weight = 400;
  bool italic = false;
  bool known = false;
  std::shared_ptr<const InstalledFace> installed;
  bool gidIdentity = false;
  // The character collection whose CIDs the codes are, for a CID-keyed font with an Identity CMap
  // that names one of Adobe's; null otherwise.
  const cid::CidTable* collection = nullptr;

 private:
  mutable std::optional<std::unordered_map<uint32_t, std::string>> reverse_;
};

// What filling one table entry costs the page's byte budget; false, and nothing charged, once the
// budget cannot pay.
bool chargeEntry(ScanBudget& budget, size_t textBytes = 0);

}  // namespace vd::files
