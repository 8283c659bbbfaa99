// Reading PDF functions from their objects.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "document/pdf/BudgetedData.h"
#include "document/pdf/PDFFunc.h"
#include "document/pdf/PdfObject.h"
#include "document/pdf/PdfScanner.h"

namespace vd::files {

namespace {

int64_t outputsOf(const std::vector<double>& range) {
  return std::max<int64_t>(1, int64_t(range.size() / 2));
}

class Parser {
 public:
  explicit Parser(ScanBudget& budget) : budget_(budget) {}

  std::optional<PDFFunc> parse(const PdfObject& object, int depth) {
    if (depth >= PDFFunc::maxNesting || left_ <= 0) return std::nullopt;
    // A function used in several places is read once a page, but every use is charged with its
    // whole size, so that the function tree that evaluation walks stays within maxFunctions.
    std::optional<int64_t> id = object.identity();
    if (id) {
      if (auto hit = budget_.functions.find(*id); hit != budget_.functions.end()) {
        if (hit->second.cost > left_) return std::nullopt;
        left_ -= hit->second.cost;
        return hit->second.fn;
      }
    }
    const int before = left_--;
    std::optional<PDFFunc> result = object.isArray() ? list(object, depth) : single(object, depth);
    if (id) budget_.functions.emplace(*id, ScanBudget::ParsedFunction{result, before - left_});
    return result;
  }

 private:
  // The number array under a key; elements that are no numbers read 0, anything but an array
  // gives an empty one. Every element read counts against the page's operations.
  std::vector<double> arrOf(const PdfObject& dict, std::string_view key) {
    PdfObject array = dict.get(key);
    if (!array.isArray()) return {};
    budget_.operations -= int64_t(array.size());
    return array.numbers();
  }

  std::vector<PDFFunc> members(const PdfObject& array, int depth) {
    std::vector<PDFFunc> fns;
    for (size_t i = 0; i < array.size() && left_ > 0; ++i)
      if (auto f = parse(array.at(i), depth + 1)) fns.push_back(std::move(*f));
    return fns;
  }

  std::optional<PDFFunc> list(const PdfObject& array, int depth) {
    std::vector<PDFFunc> fns = members(array, depth);
    if (fns.empty()) return std::nullopt;
    return PDFFunc(PDFFunc::List{std::move(fns)});
  }

  std::optional<PDFFunc> single(const PdfObject& object, int depth) {
    PdfObject dict = object.dictionary();
    if (dict.isNull()) return std::nullopt;
    std::optional<int64_t> type = dict.get("FunctionType").integer();
    if (!type) return std::nullopt;
    std::vector<double> domain = arrOf(dict, "Domain");
    switch (*type) {
      case 0: return sampled(object, dict, std::move(domain));
      case 2: {
        PDFFunc::Exponential f;
        if (auto c0 = arrOf(dict, "C0"); !c0.empty()) f.c0 = std::move(c0);
        if (auto c1 = arrOf(dict, "C1"); !c1.empty()) f.c1 = std::move(c1);
        f.n = dict.get("N").number().value_or(1.0);
        f.domain = std::move(domain);
        return PDFFunc(std::move(f));
      }
      case 3: {
        PdfObject fnsArray = dict.get("Functions");
        if (!fnsArray.isArray()) return std::nullopt;
        PDFFunc::Stitching f;
        f.fns = members(fnsArray, depth);
        if (f.fns.empty()) return std::nullopt;
        f.bounds = arrOf(dict, "Bounds");
        f.encode = arrOf(dict, "Encode");
        f.domain = std::move(domain);
        return PDFFunc(std::move(f));
      }
      case 4: {
        if (!object.isStream()) return std::nullopt;
        PDFFunc::PostScript f;
        // One byte past the limit tells a program that is too long from one that just fits.
        std::optional<std::string> text = budgetedData(object, budget_, PS::maxProgramBytes + 1);
        if (!text || text->size() > PS::maxProgramBytes) return std::nullopt;
        f.prog = std::make_shared<const PS::Program>(*text);
        // The program's operations take more memory than its text; that too is read for the page.
        uint64_t size = f.prog->size() * sizeof(PS::Program::Op);
        budget_.bytes -= std::min<uint64_t>(budget_.bytes, size);
        f.nOut = outputsOf(arrOf(dict, "Range"));
        f.domain = std::move(domain);
        return PDFFunc(std::move(f));
      }
      default: return std::nullopt;
    }
  }

  std::optional<PDFFunc> sampled(const PdfObject& object, const PdfObject& dict,
                                 std::vector<double> domain) {
    if (!object.isStream()) return std::nullopt;
    std::optional<std::string> bytes = budgetedData(object, budget_);
    if (!bytes) return std::nullopt;  // still image-encoded, or undecodable
    PDFFunc::Sampled f;
    std::vector<double> size = arrOf(dict, "Size");
    if (!size.empty()) {
      // A first size that is not a number of the 64-bit range makes the function unusable.
      if (!(size[0] > -9223372036854775808.0 && size[0] < 9223372036854775808.0))
        return std::nullopt;
      f.size = int64_t(size[0]);
    } else {
      f.size = 2;
    }
    if (f.size < 2) f.size = 1;
    // Bit widths beyond 1 to 32 mean nothing; clamping them keeps the sample arithmetic sound.
    f.bps = int(std::clamp<int64_t>(dict.get("BitsPerSample").integer().value_or(8), 1, 32));
    std::vector<double> range = arrOf(dict, "Range");
    f.nOut = outputsOf(range);
    f.decode = arrOf(dict, "Decode");
    if (f.decode.empty()) f.decode = std::move(range);
    f.encode = arrOf(dict, "Encode");
    f.samples = std::move(*bytes);
    f.domain = std::move(domain);
    return PDFFunc(std::move(f));
  }

  ScanBudget& budget_;
  int left_ = PDFFunc::maxFunctions;
};

}  // namespace

std::optional<PDFFunc> PDFFunc::from(const PdfObject& object, ScanBudget& budget) {
  return Parser(budget).parse(object, 0);
}

}  // namespace vd::files
