/*
 * Holds the two rows that set the editions apart and picks between them by one flag. Each row is
 * built on first use and never freed, so references and the texts in them stay valid until the
 * process ends, even while other statics are being destroyed.
 */
#include "document/base/Edition.h"

#include "document/base/Settings.h"

namespace vd::files {

const Edition& Edition::standard() {
  // Designated initialisers must keep the order in which the struct declares its fields; a new
  // field goes in the same place in both rows.
  static const auto* row = new Edition{
      .bundleID = "com.orsolan.velkdravo.files",
      .korvelID = "com.orsolan.velkdravo.korvel",
      .name = "Velk Dravo",
      .port = 3912,
      .ownPages = false,
      .pageQuery = "",
      .bridge = false,
      .modelDownloads = true,
      .shapingExtras = false,
      .regularApp = false,
      .startWindow = false,
      .idleQuit = true,
      .translationWindow = true,
      .tracePanelMessage = "Trace Picture: choose a picture (logo, icon, drawing) to turn into shapes",
      .traceTitlePrefix = "Trace Picture - ",
      .translationTooOld = "Arabic words need a translation service, which this system does not have - type it in English.",
      .noUpscaler = "AI Enhance needs Real-ESRGAN x4plus, the upscaler Velk Mendo uses. It is not on this computer yet - "
                    "download it once from its maker (67 MB).",
      .noDrawModel = "AI Vector needs FLUX.2 [klein], the drawing model Velk Mendo uses. It is not on this computer yet - "
                     "download it once from its makers (about 9 GB).",
      .mendoIDs = {"com.orsolan.velkmendo", "com.velk.mendo"},
  };
  return *row;
}

const Edition& Edition::korvel() {
  // Both identifiers are the same constant, so Settings::make, given this row's pair, turns KORVEL
  // on; the standard row's pair differs, which leaves it off.
  static const auto* row = new Edition{
      .bundleID = Settings::kKorvelBundleID,
      .korvelID = Settings::kKorvelBundleID,
      .name = "Velk Dravo Korvel",
      .port = 3913,
      .ownPages = true,
      .pageQuery = "korvel=1",
      .bridge = true,
      .modelDownloads = false,
      .shapingExtras = true,
      .regularApp = true,
      .startWindow = true,
      .idleQuit = false,
      .translationWindow = false,
      .tracePanelMessage = "Image Trace: choose a picture (logo, icon, drawing) to turn into shapes",
      .traceTitlePrefix = "Image Trace - ",
      .translationTooOld = "Arabic words need a translation service, which this system does not have - type it in English.",
      .noUpscaler = "AI Enhance uses Velk Mendo's upscaler, which is not on this computer yet (Velk Mendo: Image > "
                    "Generative Upscale copies it).",
      .noDrawModel = "AI Vector uses Velk Mendo's drawing model, which is not on this computer yet (in Velk Mendo: "
                     "Generative Fill with words copies it from the USB).",
      .mendoIDs = {"com.velk.mendo"},
  };
  return *row;
}

// Needs no settings, so main and Settings::make can read a row before the process settings are
// set.
const Edition& Edition::of(bool korvel) { return korvel ? Edition::korvel() : standard(); }

// Follows the settings at each call: until main sets them KORVEL is false, and this gives the
// standard row.
const Edition& edition() { return Edition::of(settings().KORVEL); }

}  // namespace vd::files
