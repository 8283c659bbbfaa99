// What sets the two editions of the document program apart, in one table: the standard edition
// (velkdravo.files) and the Korvel edition (velk.dravo.korvel). Both programs are built from the
// same sources; each carries its own identifier, compiled in, and that identifier alone turns
// KORVEL on, which picks the row. A renamed copy of a program therefore keeps its edition.
// Whatever is not listed here behaves alike in both editions.
#pragma once

#include <cstdint>
#include <vector>

namespace vd::files {

struct Edition {
  // The identifier the program carries, and the one its build compares it with: KORVEL is on
  // exactly when the two are equal.
  const char* bundleID;
  const char* korvelID;
  // The program's name as the user reads it: the title of its alerts, and the heading of its
  // error alert.
  const char* name;

  // The port of the program's own server when no test names one.
  uint16_t port;
  // The editor pages come from this program's own server under /web/ (with `pageQuery` added to
  // their address), not from the companion, which then need not be running to show a window.
  bool ownPages;
  const char* pageQuery;
  // Requests whose path begins with /api/ are handed on to the companion.
  bool bridge;
  // The model-download service: its two routes, the offers in the AI status records, and the test
  // switches that move the models folder or force an offer. Without it the models are looked for
  // only in Velk Mendo's fixed folders.
  bool modelDownloads;
  // POST /shape adds the extra request keys and glyph flags.
  bool shapingExtras;

  // A Dock icon and a menu bar while no document is open, the start window at launch and after
  // the last document window closes, and the quit of an idle program.
  bool regularApp;
  bool startWindow;
  bool idleQuit;
  // Translation may run in an off-screen window on systems too old to translate directly.
  bool translationWindow;

  // The open panel's message when the user picks a picture to trace.
  const char* tracePanelMessage;
  // The title of a window opened for a slide picture that is not SVG: this, then the name.
  const char* traceTitlePrefix;
  // The translation's answer on a system without a translation service.
  const char* translationTooOld;
  // Why AI Enhance cannot run when no upscaler model is found.
  const char* noUpscaler;
  // Why AI Vector cannot run when no complete drawing model is found.
  const char* noDrawModel;
  // The identifiers of Velk Mendo asked for, in order, when the graphics memory is nearly full:
  // one of them running means Velk Mendo's AI is holding it.
  std::vector<const char*> mendoIDs;

  static const Edition& standard();
  static const Edition& korvel();
  static const Edition& of(bool korvel);
};

// The row of this process (from the settings' KORVEL).
const Edition& edition();

}  // namespace vd::files
