#include "document/pdf/PDFFont.h"

#include "common/Text.h"
#include "document/pdf/BudgetedData.h"
#include "document/pdf/CidCollections.h"
#include "document/pdf/FontNames.h"
#include "document/pdf/GlyphTables.h"

#include <cmath>
#include <vector>

namespace vd::files {
namespace {

// What one filled entry costs: its share of the map's memory besides its text.
constexpr uint64_t kEntryBytes = 48;
// A W range wider than this is ignored.
constexpr double kMaxWidthSpan = 70000;

void simpleWidths(PDFFont& font, const PdfObject& dict, ScanBudget& budget) {
  double firstChar = double(dict.get("FirstChar").integer().value_or(0));
  // Type 3 widths are in glyph space; the font matrix takes them to text space, where the
  // standard 1/1000 em matrix gives the usual thousandths.
  double scale = 1;
  if (dict.get("Subtype").name() == "Type3") {
    std::vector<double> m = dict.get("FontMatrix").numbers();
    if (m.size() == 6 && std::isfinite(m[0]) && m[0] != 0) scale = m[0] * 1000;
  }
  PdfObject widths = dict.get("Widths");
  size_t count = widths.size();
  for (size_t j = 0; j < count; ++j) {
    double code = firstChar + double(j);
    if (code > font.maxCode()) break;
    if (code < 0) continue;
    auto w = widths.at(j).number();
    if (!w) continue;
    if (!chargeEntry(budget)) return;
    font.widths[uint32_t(code)] = *w * scale;
  }
}

// The code -> glyph name table of an encoding name; null for names without a table here.
const char* const* namedEncoding(std::string_view name) {
  if (name == "WinAnsiEncoding") return glyphs::kWinAnsiEncoding;
  if (name == "MacRomanEncoding") return glyphs::kMacRomanEncoding;
  if (name == "StandardEncoding") return glyphs::kStandardEncoding;
  return nullptr;
}

bool isSymbolFont(std::string_view ps) {
  return ps.substr(0, 6) == "Symbol" && (ps.size() == 6 || ps[6] == ',' || ps[6] == '-');
}

// The encoding of the font program embedded in the font's descriptor, when there is one that
// FreeType reads.
std::optional<CodeNames> embeddedEncoding(const PdfObject& dict, ScanBudget& budget, ProgramEncodings* programs) {
  PdfObject descriptor = dict.get("FontDescriptor");
  for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
    PdfObject program = descriptor.get(key);
    if (!program.isStream()) continue;
    auto id = program.identity();
    if (programs && id) {
      auto known = programs->find(*id);
      if (known != programs->end()) return known->second;
    }
    auto data = budgetedData(program, budget);
    std::optional<CodeNames> names = data ? builtInEncoding(*data) : std::nullopt;
    // What the document keeps is charged to the page that first read it.
    size_t kept = names ? sizeof(CodeNames) : 0;
    if (names) {
      for (const std::string& name : *names) kept += name.size();
    }
    if (programs && id && chargeEntry(budget, kept)) programs->emplace(*id, names);
    return names;
  }
  return std::nullopt;
}

// Each code's glyph name comes from the Differences, else from the base encoding: the one the
// Encoding names, else the embedded program's own, else the Symbol font's. A font with neither is
// read as WinAnsi, as are codes whose built-in name has no known text.
void simpleEncoding(PDFFont& font, const PdfObject& dict, ScanBudget& budget, ProgramEncodings* programs) {
  PdfObject encoding = dict.get("Encoding");
  std::optional<std::string> baseName =
      encoding.isDictionary() ? encoding.get("BaseEncoding").name() : encoding.name();
  const char* const* base = baseName ? namedEncoding(*baseName) : nullptr;
  std::optional<CodeNames> builtIn;
  if (!base && dict.get("Subtype").name() != "Type3") builtIn = embeddedEncoding(dict, budget, programs);
  if (!base && !builtIn && isSymbolFont(font.ps)) base = glyphs::kSymbolEncoding;

  std::string names[256];
  PdfObject differences = encoding.get("Differences");
  if (encoding.isDictionary() && differences.isArray()) {
    int64_t code = 0;
    for (const PdfObject& item : differences.elements()) {
      if (auto n = item.integer()) {
        code = *n;
      } else if (auto glyph = item.name()) {
        if (code >= 0 && code <= 255) names[code] = *glyph;
        if (code < 256) ++code;
      }
    }
  }
  font.toUni.reserve(256);
  for (int code = 0; code < 256; ++code) {
    std::optional<std::string> text;
    if (!names[code].empty()) text = PDFFont::glyphUnicode(names[code]);
    if (!text && base && *base[code]) text = PDFFont::glyphUnicode(base[code]);
    if (!text && builtIn && !(*builtIn)[code].empty()) text = PDFFont::glyphUnicode((*builtIn)[code]);
    if (!text && !base) text = PDFFont::winAnsi(code);
    if (text) font.toUni[uint32_t(code)] = std::move(*text);
  }
}

void cidWidths(PDFFont& font, const PdfObject& cidFont, ScanBudget& budget) {
  std::vector<PdfObject> w = cidFont.get("W").elements();
  auto fill = [&](double code, double width) {
    if (code < 0 || code > font.maxCode()) return true;
    if (!chargeEntry(budget)) return false;
    font.widths[uint32_t(code)] = width;
    return true;
  };
  for (size_t i = 0; i < w.size();) {
    auto first = w[i].number();
    if (!first || !std::isfinite(*first)) return;
    double c = std::trunc(*first);
    if (i + 1 < w.size() && w[i + 1].isArray()) {
      std::vector<PdfObject> list = w[i + 1].elements();
      for (size_t j = 0; j < list.size() && c + double(j) <= font.maxCode(); ++j) {
        if (auto width = list[j].number()) {
          if (!fill(c + double(j), *width)) return;
        }
      }
      i += 2;
      continue;
    }
    if (i + 2 >= w.size()) return;
    auto last = w[i + 1].number();
    auto width = w[i + 2].number();
    if (!last || !width || !std::isfinite(*last)) return;
    double l = std::trunc(*last);
    if (l >= c && l - c < kMaxWidthSpan) {
      for (double code = std::max(c, 0.0); code <= std::min(l, double(font.maxCode())); ++code) {
        if (!fill(code, *width)) return;
      }
    }
    i += 3;
  }
}

void installedFacts(PDFFont& font) {
  font.installed = InstalledFonts::shared().byPostScriptName(font.ps);
  if (font.installed) {
    font.known = true;
    font.family = font.installed->family();
    font.italic = font.installed->italic();
    font.weight = font.installed->weight();
    return;
  }
  NamedStyle style = styleFromName(font.ps);
  font.family = std::move(style.family);
  font.weight = style.weight;
  font.italic = style.italic;
}

// The name of a Type 0 font's CMap: a predefined one's, or an embedded one's /CMapName.
std::string cmapName(const PdfObject& encoding) {
  if (auto name = encoding.name()) return *name;
  return encoding.get("CMapName").name().value_or("");
}

}  // namespace

bool chargeEntry(ScanBudget& budget, size_t textBytes) {
  uint64_t cost = kEntryBytes + textBytes;
  if (budget.bytes < cost) {
    budget.bytes = 0;
    return false;
  }
  budget.bytes -= cost;
  return true;
}

std::shared_ptr<const PDFFont> PDFFont::make(const PdfObject& dict, ScanBudget& budget, ProgramEncodings* programs) {
  auto font = std::make_shared<PDFFont>();
  std::string subtype = dict.get("Subtype").name().value_or("");
  std::string baseFont = dict.get("BaseFont").name().value_or("");

  if (subtype != "Type0") {
    font->ps = postScriptName(baseFont);
    simpleWidths(*font, dict, budget);
    simpleEncoding(*font, dict, budget, programs);
  } else {
    font->twoByte = true;
    std::string encoding = cmapName(dict.get("Encoding"));
    font->ps = postScriptName(baseFont, encoding);
    PdfObject cidFont = dict.get("DescendantFonts").at(0);
    if (cidFont.isDictionary()) {
      // Identity CMaps make the codes CIDs, which a collection gives characters.
      if (encoding == "Identity-H" || encoding == "Identity-V") {
        PdfObject system = cidFont.get("CIDSystemInfo");
        font->collection = cidCollection(system.get("Registry").string().value_or(""),
                                         system.get("Ordering").string().value_or(""));
      }
      if (cidFont.get("Subtype").name() == "CIDFontType2") {
        font->gidIdentity = !cidFont.get("CIDToGIDMap").isStream();
      }
      font->dw = cidFont.get("DW").number().value_or(1000);
      cidWidths(*font, cidFont, budget);
    }
  }

  PdfObject toUnicode = dict.get("ToUnicode");
  if (toUnicode.isStream()) {
    if (auto data = budgetedData(toUnicode, budget)) font->parseCMap(validUTF8(*data), budget);
  }

  installedFacts(*font);
  return font;
}

std::string PDFFont::codeText(uint32_t code) const {
  auto mapped = toUni.find(code);
  if (mapped != toUni.end() && !mapped->second.empty() && mapped->second != "\xEF\xBF\xBD") return mapped->second;
  if (collection) {
    std::string listed = cidText(*collection, code);
    if (!listed.empty()) return listed;
  }
  return recover(code);
}

const std::unordered_map<uint32_t, std::string>& PDFFont::reverse() const {
  if (reverse_) return *reverse_;
  reverse_.emplace();
  if (!installed || !gidIdentity) return *reverse_;
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x0020, 0x007E}, {0x00A0, 0x00FF}, {0x0600, 0x06FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};
  for (auto [first, last] : kRanges) {
    for (char32_t c = first; c <= last; ++c) {
      uint32_t glyph = installed->glyphFor(c);
      if (glyph == 0 || reverse_->count(glyph)) continue;
      std::string text;
      appendUTF8(text, c);
      reverse_->emplace(glyph, std::move(text));
    }
  }
  return *reverse_;
}

std::string PDFFont::recover(uint32_t code) const {
  const auto& map = reverse();
  auto found = map.find(code);
  if (found != map.end()) return found->second;
  if (!installed || !gidIdentity) return {};
  std::string name = installed->glyphName(code);
  if (name.empty()) return {};

  std::string base = name;
  for (const std::string& piece : split(name, '.')) {
    if (!piece.empty()) {
      base = piece;
      break;
    }
  }
  if (base.size() >= 7 && base.compare(0, 3, "uni") == 0) {
    std::string text;
    for (size_t i = 3; i + 4 <= base.size(); i += 4) {
      if (auto c = glyphUnicode("uni" + base.substr(i, 4))) text += *c;
    }
    if (!text.empty()) return text;
  }
  std::string lower = lowerASCII(base);
  if ((lower.find("lam") != std::string::npos && lower.find("alef") != std::string::npos) ||
      lower.find("lamalef") != std::string::npos) {
    return "\u0644\u0627";
  }
  return glyphUnicode(base).value_or("");
}

}  // namespace vd::files
