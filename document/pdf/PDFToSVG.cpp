#include "document/pdf/PDFToSVG.h"

#include "document/pdf/OptionalContent.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace vd::files {
namespace {

// Moves the crop box to the origin and turns it by the page's rotation, clockwise as shown.
Affine drawingTransform(const Rect& box, int rotation) {
  double bx = box.x, by = box.y, bw = box.w, bh = box.h;
  switch (rotation) {
    case 90:
      return {0, -1, 1, 0, -by, bx + bw};
    case 180:
      return {-1, 0, 0, -1, bx + bw, by + bh};
    case 270:
      return {0, 1, -1, 0, by + bh, -bx};
    default:
      return {1, 0, 0, 1, -bx, -by};
  }
}

}  // namespace

std::vector<Json> PDFToSVG::convert(std::string_view data, int maxPages) {
  return convert(data, maxPages, ScanBudget{});
}

std::vector<Json> PDFToSVG::convert(std::string_view data, int maxPages, std::vector<std::string>& notes) {
  return convertPages(data, maxPages, {}, &notes);
}

std::vector<Json> PDFToSVG::convert(std::string_view data, int maxPages, const ScanBudget& pageBudget) {
  return convertPages(data, maxPages, pageBudget, nullptr);
}

std::vector<Json> PDFToSVG::convertPages(std::string_view data, int maxPages, const ScanBudget& pageBudget,
                                         std::vector<std::string>* notes) {
  std::vector<Json> records;
  try {
    auto document = PdfDocument::open(data, size_t(std::max(maxPages, 0)));
    if (!document || document->pageCount() == 0) return records;
    auto reading = document->reading();
    std::set<int64_t> off = offGroups(document->catalog());
    int count = std::min(document->pageCount(), maxPages);
    // The SVG that earlier pages keep is charged to each page's byte budget, so that pages sharing
    // one small content stream that writes without end cannot add up to gigabytes.
    uint64_t kept = 0;
    auto programs = std::make_shared<ProgramEncodings>();
    for (int number = 1; number <= count; ++number) {
      auto page = document->page(number);
      if (!page) continue;
      try {
        PDFToSVG converter;
        converter.hiddenOCG = off;
        converter.programEncodings = programs;
        converter.budget = pageBudget;
        converter.budget.bytes -= std::min(converter.budget.bytes, kept);
        Json record = converter.run(*page);
        kept += record["svg"].get_ref<const std::string&>().size();
        if (notes) {
          for (const auto& note : converter.notes) notes->push_back("Page " + std::to_string(number) + ": " + note + ".");
        }
        records.push_back(std::move(record));
      } catch (...) {
        // A page that fails on its way (out of memory) is left out like a page that cannot be read.
      }
      document->dropWarnings();
    }
  } catch (...) {
  }
  return records;
}

PDFToSVG::OnePage PDFToSVG::convertPage(std::string_view data, int number, int maxPages) {
  OnePage one;
  try {
    // The page is found without listing the others, so the rest of a long document is not read.
    auto document = PdfDocument::open(data, 0);
    if (!document) return one;
    auto reading = document->reading();
    auto located = document->locate(number, size_t(std::max(maxPages, 0)));
    one.pages = located.pages;
    if (!located.page) return one;
    PDFToSVG converter;
    converter.hiddenOCG = offGroups(document->catalog());
    one.record = converter.run(*located.page);
    one.document = std::move(document);
  } catch (...) {
    // A page that fails on its way (out of memory) is a page that cannot be read.
  }
  return one;
}

PDFToSVG::PDFToSVG() { registerOperators(table); }

Json PDFToSVG::run(const PdfPage& page) {
  Rect box = page.cropBox();
  int rotation = page.rotation();
  double w = box.w, h = box.h;
  if ((rotation / 90) % 2 != 0) std::swap(w, h);
  flip = drawingTransform(box, rotation).then(Affine{1, 0, 0, -1, 0, h});
  pageBox = {0, 0, w, h, false};

  ContentStream content(page.contents(), page.resources(), nullptr);
  PdfScanner scanner(table, content, this, budget);
  scanner.scan();
  // Content that never closes its last text object still shows that text.
  flushText();
  // The decoded content is no longer needed: it goes before the page's text is put together.
  budget.decoded.clear();

  Json record = Json::object();
  record["w"] = jsonNumberOrNull(w);
  record["h"] = jsonNumberOrNull(h);
  record["svg"] = frame(w, h);
  record["paths"] = paths;
  record["text"] = text;
  record["words"] = words;
  record["images"] = images;
  record["clips"] = masked.size();
  return record;
}

bool PDFToSVG::append(SvgElements& list, std::string element) {
  // The element and the line feed before it.
  if (!budget.hold(element.size() + 1)) {
    stopDrawing();
    return false;
  }
  list.add(std::move(element));
  return true;
}

void PDFToSVG::stopDrawing() {
  budget.bytes = 0;
  budget.operations = 0;
}

std::string PDFToSVG::frame(double w, double h) {
  // The first drawings of forms drawn again become groups; a group that began earlier encloses one
  // that shares its elements.
  std::map<uint64_t, std::string> marks;
  std::vector<const FormDrawing*> innerFirst(groups.begin(), groups.end());
  std::sort(innerFirst.begin(), innerFirst.end(), [](const FormDrawing* x, const FormDrawing* y) {
    return std::tie(x->end, y->first, y->order) < std::tie(y->end, x->first, x->order);
  });
  for (const FormDrawing* g : innerFirst) marks[g->end] += "</g>";
  std::vector<const FormDrawing*> outerFirst(groups.begin(), groups.end());
  std::sort(outerFirst.begin(), outerFirst.end(), [](const FormDrawing* x, const FormDrawing* y) {
    return std::tie(x->first, y->end, x->order) < std::tie(y->first, x->end, y->order);
  });
  for (const FormDrawing* g : outerFirst) marks[g->first] += "<g id=\"" + g->id + "\">";

  std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(w) + "pt\" height=\"" + num(h) +
                     "pt\" viewBox=\"0 0 " + num(w) + " " + num(h) + "\">";
  const std::string_view openDefs = "<defs>", closeDefs = "</defs>", end = "</svg>";
  uint64_t size = head.size() + out.size() + end.size();
  if (!defs.empty()) size += openDefs.size() + defs.size() + closeDefs.size();
  for (const auto& [at, mark] : marks) size += mark.size();
  // Written once at its full size; the elements' blocks go as they are copied.
  std::string svg;
  svg.reserve(size_t(size));
  svg += head;
  if (!defs.empty()) {
    svg += openDefs;
    defs.moveInto(svg);
    svg += closeDefs;
  }
  out.moveInto(svg, marks);
  svg += end;
  return svg;
}

}  // namespace vd::files
