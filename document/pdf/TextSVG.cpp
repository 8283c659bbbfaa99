#include "document/pdf/TextSVG.h"

#include "common/Text.h"
#include "document/pdf/PDFFont.h"
#include "document/pdf/PDFToSVG.h"
#include "document/services/fonts/FontScripts.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

namespace vd::files {
namespace {

constexpr double kPi = 3.141592653589793;

// The characters XML 1.0 allows in a document.
bool xmlAllows(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool isDigit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

// Separators that stay inside a number: "12.5", "1,000", "12:30", "1/2", "2019-2020", and the
// Arabic decimal and thousands separators.
bool joinsNumber(std::string_view item) {
  static constexpr std::string_view kJoiners[] = {".", ",", ":", "/", "-", "\u066B", "\u066C"};
  return std::find(std::begin(kJoiners), std::end(kJoiners), item) != std::end(kJoiners);
}

bool isPresentationForm(char32_t c) { return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF); }

void appendCompatibility(std::string& to, char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status) || !nfkc) {
    appendUTF8(to, c);
    return;
  }
  icu::UnicodeString normal = nfkc->normalize(icu::UnicodeString(static_cast<UChar32>(c)), status);
  if (U_FAILURE(status)) {
    appendUTF8(to, c);
    return;
  }
  normal.toUTF8String(to);
}

void appendEscaped(std::string& to, char32_t c, bool attribute) {
  switch (c) {
    case '&': to += "&amp;"; break;
    case '<': to += "&lt;"; break;
    case '>': attribute ? void(to += '>') : void(to += "&gt;"); break;
    case '"': attribute ? void(to += "&quot;") : void(to += '"'); break;
    default: appendUTF8(to, c);
  }
}

}  // namespace

bool isLeftToRightItem(std::string_view item) {
  bool some = false;
  for (size_t i = 0; i < item.size();) {
    char32_t c = nextScalar(item, i);
    if (Fonts::RTL.contains(c)) return false;
    if (Fonts::LTR.contains(c) || isDigit(c)) some = true;
  }
  return some;
}

bool isRightToLeft(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (Fonts::RTL.contains(nextScalar(text, i))) return true;
  }
  return false;
}

std::vector<std::string> readingOrder(std::vector<std::string> items) {
  std::reverse(items.begin(), items.end());
  std::vector<std::string> result;
  std::vector<std::string> group;
  auto moveGroup = [&] {
    std::move(group.rbegin(), group.rend(), std::back_inserter(result));
    group.clear();
  };
  for (auto& item : items) {
    if (isLeftToRightItem(item)) {
      group.push_back(std::move(item));
    } else if (group.empty()) {
      result.push_back(std::move(item));
    } else if (joinsNumber(item)) {
      group.push_back(std::move(item));
    } else {
      moveGroup();
      result.push_back(std::move(item));
    }
  }
  moveGroup();
  return result;
}

std::string elementText(std::string_view text, bool rightToLeft) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = nextScalar(text, i);
    if (isPresentationForm(c)) {
      appendCompatibility(plain, c);
    } else {
      appendUTF8(plain, c);
    }
  }
  bool persian = false;
  if (rightToLeft) {
    for (std::string_view letter : {"\u067E", "\u0686", "\u0698", "\u06AF"}) {
      persian = persian || plain.find(letter) != std::string::npos;
    }
  }
  std::string out;
  out.reserve(plain.size());
  for (size_t i = 0; i < plain.size();) {
    char32_t c = nextScalar(plain, i);
    if (c == 0xFFFD || !xmlAllows(c)) continue;
    if (rightToLeft && !persian) {
      if (c == 0x06CC) c = 0x064A;
      if (c == 0x06A9) c = 0x0643;
    }
    appendEscaped(out, c, false);
  }
  return out;
}

std::string attributeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = nextScalar(text, i);
    // An invalid byte reads as U+FFFD, which stays as the mark of a name that could not be read.
    if (xmlAllows(c)) appendEscaped(out, c, true);
  }
  return out;
}

void PDFToSVG::flushText() {
  if (!pendingRun) return;
  TextRun r = std::move(*pendingRun);
  pendingRun.reset();
  if (!r.font) return;

  std::string joined;
  for (const auto& item : r.items) joined += item;
  if (trimSpaces(joined).empty()) {
    if (!joined.empty()) ++text;
    return;
  }
  bool rtl = isRightToLeft(joined);
  // A run drawn leftward is in reading order already; only runs drawn left to right are turned.
  if (rtl && !r.leftward) {
    joined.clear();
    for (const auto& item : readingOrder(std::move(r.items))) joined += item;
  }
  const PDFFont& f = *r.font;
  if (r.leftward) {
    r.start = r.head;
    r.end = r.right;
  }
  double degrees = r.angle * 180 / kPi;

  std::string e;
  e.reserve(joined.size() + 200);
  e += "<text x=\"";
  appendNum(e, r.start.x);
  e += "\" y=\"";
  appendNum(e, r.start.y);
  e += "\" font-family=\"";
  e += attributeText(f.family);
  e += "\" font-size=\"";
  appendNum(e, r.size);
  e += "\" font-weight=\"";
  e += std::to_string(f.weight);
  e += '"';
  if (f.italic) e += " font-style=\"italic\"";
  e += " fill=\"";
  e += r.fill;
  e += '"';
  if (r.alpha < 1) {
    e += " fill-opacity=\"";
    appendNum(e, r.alpha);
    e += '"';
  }
  if (std::fabs(degrees) > 0.01) {
    e += " transform=\"rotate(";
    appendNum(e, degrees);
    e += ' ';
    appendNum(e, r.start.x);
    e += ' ';
    appendNum(e, r.start.y);
    e += ")\"";
  }
  if (std::fabs(r.track) > 0.5) {
    e += " data-tr=\"";
    appendNum(e, r.track);
    e += '"';
  }
  e += " data-ps=\"";
  e += attributeText(f.ps);
  e += "\" data-w=\"";
  appendNum(e, std::hypot(r.end.x - r.start.x, r.end.y - r.start.y));
  e += rtl ? "\" data-dir=\"rtl\"" : "\" data-dir=\"ltr\"";
  e += f.known ? " data-known=\"1\"" : " data-known=\"0\"";
  e += " xml:space=\"preserve\">";
  e += elementText(joined, rtl);
  e += "</text>";
  if (append(out, std::move(e))) ++words;
}

}  // namespace vd::files
