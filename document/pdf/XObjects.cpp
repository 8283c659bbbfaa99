#include "document/pdf/PDFToSVG.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vd::files {
namespace {

template <typename T>
void put(std::string& key, const T& value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  key.append(bytes, sizeof value);
}

void put(std::string& key, const Affine& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) put(key, v);
}

void put(std::string& key, const std::optional<std::string>& text) {
  put(key, text ? text->size() : SIZE_MAX);
  if (text) key += *text;
}

// A colour space by its kind and the payload it shares with its copies.
void put(std::string& key, const CSpace& space) {
  put(key, space.kind());
  const void* payload = space.indexed();
  if (!payload) payload = space.separation();
  if (!payload) payload = space.deviceN();
  put(key, payload);
}

}  // namespace

std::optional<std::string> PDFToSVG::drawingState(int64_t form) const {
  if (pendingRun) return std::nullopt;
  std::string key;
  put(key, form);
  put(key, depth);
  put(key, hiddenDepth);
  put(key, stack.size());
  put(key, unsavedStates);
  put(key, gs.ctm);
  put(key, gs.base);
  put(key, gs.fillCS);
  put(key, gs.strokeCS);
  for (const auto* paint : {&gs.fill, &gs.stroke, &gs.fillGrad, &gs.strokeGrad}) put(key, *paint);
  for (double v : {gs.lw, gs.ca, gs.CA, gs.tSize, gs.tc, gs.tw, gs.tz, gs.tl, gs.rise}) put(key, v);
  put(key, gs.tr);
  put(key, static_cast<const void*>(gs.clip.get()));
  put(key, gs.clipID);
  put(key, gs.clipBox.has_value());
  if (gs.clipBox) {
    for (double v : {gs.clipBox->x, gs.clipBox->y, gs.clipBox->w, gs.clipBox->h}) put(key, v);
    put(key, gs.clipBox->null);
  }
  put(key, static_cast<const void*>(gs.tFont.get()));
  return key;
}

void PDFToSVG::drawAgain(FormDrawing& drawing) {
  if (drawing.end > drawing.first) {
    if (drawing.id.empty()) {
      drawing.id = "fm" + std::to_string(groups.size() + 1);
      groups.push_back(&drawing);
    }
    if (!append(out, "<use href=\"#" + drawing.id + "\"/>")) return;
  }
  paths += drawing.paths;
  text += drawing.text;
  words += drawing.words;
  images += drawing.images;
  cur = drawing.cur;
  tm = drawing.tm;
  tlm = drawing.tlm;
  pendingClip = drawing.pendingClip;
  budget.operations -= 1;
}

void PDFToSVG::drawXObject(PdfScanner& scanner) {
  auto objectName = scanner.popName();
  if (!objectName) return;
  auto object = resource(scanner, "XObject", *objectName);
  if (!object || !object->isStream()) return;
  auto subtype = object->get("Subtype").name();
  if (subtype == "Image") {
    if (hiddenDepth == 0) ++images;
    return;
  }
  if (subtype != "Form" || depth >= kMaxFormDepth) return;

  // The state the drawing starts from, and where the outer content stands (which the form may move).
  std::optional<std::string> state;
  std::string key;
  if (auto form = object->identity()) state = drawingState(*form);
  if (state) {
    key = *state;
    for (double v : {cur.x, cur.y}) put(key, v);
    put(key, tm);
    put(key, tlm);
    put(key, pendingClip);
    auto known = formDrawings.find(key);
    if (known != formDrawings.end()) {
      drawAgain(known->second);
      return;
    }
  }
  if (formScans >= kMaxFormScans) {
    if (formScans == kMaxFormScans) {
      notes.push_back("forms drawn more than " + std::to_string(kMaxFormScans) +
                      " times; the further ones are left out");
    }
    ++formScans;
    return;
  }
  ++formScans;

  if (!saveState()) {
    restoreState();
    return;
  }
  // The form draws on top of the states it finds, which it may not restore: however its q and Q
  // pair, the stack is as it found it once the form is drawn.
  const size_t saved = stack.size();
  const int64_t unsaved = unsavedStates;
  const int64_t invokingStates = std::exchange(formStates, int64_t(saved) + unsaved);
  if (auto m = matrix(object->get("Matrix"))) gs.ctm = m->then(gs.ctm);
  gs.base = gs.ctm;

  // Without resources of its own, every lookup of the form falls through to the invoking content.
  PdfObject resources = object->get("Resources");
  if (!resources.isDictionary()) resources = object->dictionary();
  ContentStream form({*object}, resources, &scanner.content());
  PdfScanner inner(table, form, this, scanner.budget(), true);

  FormDrawing drawing{out.nextStart(), 0, formOrder++, {}, paths, text, words, images, {}, {}, {}, false};
  Path invoking = std::exchange(path, Path());
  uint64_t invokingHeld = std::exchange(pathHeld, 0);
  ++depth;
  inner.scan();
  --depth;
  releasePath();
  path = std::move(invoking);
  pathHeld = invokingHeld;
  formStates = invokingStates;
  endForm(saved, unsaved);

  // Only a drawing that leaves the graphics state as it found it can be drawn again from a record.
  if (!state || drawingState(*object->identity()) != state) return;
  drawing.end = out.size();
  drawing.paths = paths - drawing.paths;
  drawing.text = text - drawing.text;
  drawing.words = words - drawing.words;
  drawing.images = images - drawing.images;
  drawing.cur = cur;
  drawing.tm = tm;
  drawing.tlm = tlm;
  drawing.pendingClip = pendingClip;
  formDrawings.emplace(std::move(key), std::move(drawing));
}

void PDFToSVG::inlineImage() {
  if (hiddenDepth == 0) ++images;
}

}  // namespace vd::files
