#include "document/pdf/PDFToSVG.h"

namespace vd::files {

bool PDFToSVG::saveState() {
  // The copy shares the clip path and fonts, so its own size is what it holds.
  if (!budget.hold(sizeof(GS))) {
    ++unsavedStates;
    return false;
  }
  stack.push_back(gs);
  return true;
}

void PDFToSVG::restoreState() {
  // A Q too many inside a form never reaches the states of the content that drew it.
  if (int64_t(stack.size()) + unsavedStates <= formStates) return;
  // The Q of a q that could not save restores nothing, so the states around it stay paired.
  if (unsavedStates > 0) {
    --unsavedStates;
    return;
  }
  gs = std::move(stack.back());
  stack.pop_back();
  budget.release(sizeof(GS));
}

void PDFToSVG::endForm(size_t saved, int64_t unsaved) {
  while (!stack.empty() && stack.size() >= saved) {
    gs = std::move(stack.back());
    stack.pop_back();
    budget.release(sizeof(GS));
  }
  unsavedStates = unsaved;
}

void PDFToSVG::concat(PdfScanner& scanner) {
  auto m = nums<6>(scanner);
  gs.ctm = Affine{m[0], m[1], m[2], m[3], m[4], m[5]}.then(gs.ctm);
}

void PDFToSVG::lineWidth(PdfScanner& scanner) { gs.lw = nums<1>(scanner)[0]; }

void PDFToSVG::extGState(PdfScanner& scanner) {
  auto stateName = scanner.popName();
  if (!stateName) return;
  auto state = resource(scanner, "ExtGState", *stateName);
  if (!state || !state->isDictionary()) return;
  if (auto v = state->get("ca").number()) gs.ca = *v;
  if (auto v = state->get("CA").number()) gs.CA = *v;
  if (auto v = state->get("LW").number()) gs.lw = *v;
}

}  // namespace vd::files
