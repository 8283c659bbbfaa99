#include "document/pdf/PDFToSVG.h"

namespace vd::files {

void PDFToSVG::beginMarked(PdfScanner& scanner) {
  auto operands = popAll(scanner);
  if (hiddenDepth > 0) {
    ++hiddenDepth;
    return;
  }
  if (operands.size() < 2 || name(operands[0]) != "OC") return;
  PdfObject group = operands[1];
  if (auto groupName = name(group)) {
    if (auto named = resource(scanner, "Properties", *groupName)) group = *named;
  }
  if (!group.isDictionary()) return;
  auto id = group.identity();
  if (id && hiddenOCG.count(*id)) hiddenDepth = 1;
}

void PDFToSVG::beginMarkedPlain() {
  if (hiddenDepth > 0) ++hiddenDepth;
}

void PDFToSVG::endMarked() {
  if (hiddenDepth > 0) --hiddenDepth;
}

}  // namespace vd::files
