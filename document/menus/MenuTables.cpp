// The two editions' menu bars as data. Key equivalents name the Mac keys (Command, Option,
// Shift); the host turns them into Ctrl and Alt. No key and modifier pair sits on two items.
#include "document/menus/Menus.h"

#include <array>
#include <utility>

namespace vd::files {

using platform::KeyEquivalent;
using platform::Menu;
using platform::MenuBar;
using platform::MenuItem;

namespace {

// The flags after the key stand for Command, Option and Shift, in that order. They are given by
// position, so swapping the last two would turn a Shift shortcut into an Option one without an
// error. This helper gives the key alone and leaves the flags at their defaults.
KeyEquivalent command(std::string key) { return {std::move(key)}; }
KeyEquivalent shiftCommand(std::string key) { return {std::move(key), true, false, true}; }
KeyEquivalent optionCommand(std::string key) { return {std::move(key), true, true, false}; }
// An empty key text means no shortcut; item() uses it when no key is given.
const KeyEquivalent kNone{""};
// An item with nothing set marks a dividing line between groups.
const MenuItem kSeparator{};

// Fills the title, action and key only. Fields such as `submenu` and `filledOnOpen` keep their
// defaults, so an item that needs them is built by hand, as in korvelMenuBar().
MenuItem item(std::string title, std::string action, KeyEquivalent key = kNone) {
  return {std::move(title), std::move(action), std::move(key)};
}

// Items are appended in the order they are shown, so the two Korvel blocks must stay on either
// side of Select All: Paste in Place and a divider come before it, Deselect after it. In the
// standard edition Select All follows Paste directly.
Menu editMenu(bool korvel) {
  Menu edit{"Edit",
            {item("Undo", "cmdUndo", command("z")), item("Redo", "cmdRedo", shiftCommand("z")), kSeparator,
             item("Cut", "cut:", command("x")), item("Copy", "copy:", command("c")),
             item("Paste", "paste:", command("v"))}};
  if (korvel) {
    edit.items.push_back(item("Paste in Place", "cmdPasteInPlace", shiftCommand("v")));
    edit.items.push_back(kSeparator);
  }
  edit.items.push_back(item("Select All", "cmdSelectAll", command("a")));
  if (korvel) edit.items.push_back(item("Deselect", "cmdDeselect", shiftCommand("a")));
  return edit;
}

Menu windowMenu(bool korvel) {
  Menu window{"Window",
              {item("Minimize", "performMiniaturize:", command("m")), item("Zoom", "performZoom:"), kSeparator}};
  // Sends the same action as New in the Korvel File menu. Only that one has the shortcut, since a
  // key pair may sit on one item only.
  if (korvel) window.items.push_back(item("Start Window", "cmdNew"));
  window.items.push_back(item("Bring All to Front", "arrangeInFront:"));
  window.listsWindows = true;
  return window;
}

// Maps a menu action to the word pageWord() returns for it. The size must match the number of
// entries: a larger one would leave empty pairs at the end, and an empty action, such as that of
// Change Case, would then match one and get an empty word instead of none.
constexpr std::array<std::pair<std::string_view, std::string_view>, 25> kPageWords{{
    {"cmdPlaceFile", "placefile"},  {"cmdSave", "save"},
    {"cmdSaveAs", "saveas"},        {"cmdToSlide", "toslide"},
    {"cmdUndo", "undo"},            {"cmdRedo", "redo"},
    {"cmdSelectAll", "selectall"},  {"cmdSetup", "setup"},
    {"cmdPasteInPlace", "pasteinplace"}, {"cmdDeselect", "deselect"},
    {"cmdHide", "hide"},            {"cmdShowAll", "showall"},
    {"cmdLock", "lock"},            {"cmdUnlockAll", "unlockall"},
    {"cmdZoomIn", "zoomin"},        {"cmdZoomOut", "zoomout"},
    {"cmdFit", "fit"},              {"cmdActual", "actual"},
    {"cmdCharacter", "character"},  {"cmdParagraph", "paragraph"},
    {"cmdCaseUpper", "case:upper"}, {"cmdCaseLower", "case:lower"},
    {"cmdCaseTitle", "case:title"}, {"cmdCaseSentence", "case:sentence"},
    {"cmdOutlines", "outlines"},
}};

// Hide, Show All, Lock and Unlock All act on the page's own state and stay enabled.
constexpr std::array<std::string_view, 14> kDocumentOnly{
    "cmdPlaceFile", "cmdSave",         "cmdSaveAs",   "cmdToSlide", "cmdUndo",   "cmdRedo",  "cmdSelectAll",
    "cmdSetup",     "cmdPasteInPlace", "cmdDeselect", "cmdZoomIn",  "cmdZoomOut", "cmdFit", "cmdActual"};

}  // namespace

// Shortcuts here are not interchangeable with the Korvel bar. Option-Command-T is Trace Picture in
// this one and Paragraph in the other, where Image Trace has no key. Check the whole target bar
// before moving an item across.
MenuBar standardMenuBar() {
  return {
      {"Velk Dravo", {item("Quit Velk Dravo", "terminate:", command("q"))}},
      {"File",
       {item("Open\u2026", "openDrawing", command("o")), item("Insert File\u2026", "cmdPlaceFile", shiftCommand("p")),
        kSeparator, item("AI Vector\u2026", "newVector", optionCommand("g")),
        item("Trace Picture\u2026", "imageTrace", optionCommand("t")), kSeparator,
        item("Close", "performClose:", command("w")), item("Save", "cmdSave", command("s")),
        item("Save As\u2026", "cmdSaveAs", shiftCommand("s")), kSeparator,
        item("Place on Slide", "cmdToSlide", command("\r"))}},
      editMenu(false),
      windowMenu(false),
  };
}

// One letter can serve several items when the modifiers differ: "p" is Insert File with Shift and
// Document Setup with Option, and "t" is Character alone and Paragraph with Option.
MenuBar korvelMenuBar() {
  // Has no action of its own; the flag marks its entries as filled in when the menu opens, so none
  // are listed here.
  MenuItem recent{kOpenRecent, ""};
  recent.filledOnOpen = true;
  // The empty action leaves the work to the four entries of the submenu, each of which has its own
  // word in kPageWords.
  MenuItem changeCase{"Change Case", ""};
  changeCase.submenu = {item("UPPERCASE", "cmdCaseUpper"), item("lowercase", "cmdCaseLower"),
                        item("Title Case", "cmdCaseTitle"), item("Sentence case", "cmdCaseSentence")};
  // The braces copy `recent` and `changeCase` into the bar, so both must be complete by now; a
  // later change to them would not reach it.
  return {
      {"Velk Dravo Korvel",
       {item("About Velk Dravo Korvel", "orderFrontStandardAboutPanel:"), kSeparator,
        item("Quit Velk Dravo Korvel", "terminate:", command("q"))}},
      {"File",
       {item("New\u2026", "cmdNew", command("n")), item("Open\u2026", "openDrawing", command("o")), recent, kSeparator,
        item("Close", "performClose:", command("w")), item("Save", "cmdSave", command("s")),
        item("Save As\u2026", "cmdSaveAs", shiftCommand("s")), kSeparator,
        item("Insert File\u2026", "cmdPlaceFile", shiftCommand("p")), item("Image Trace\u2026", "imageTrace"),
        item("AI Vector\u2026", "newVector", optionCommand("g")), kSeparator,
        item("Document Setup\u2026", "cmdSetup", optionCommand("p")),
        item("Place on Slide", "cmdToSlide", command("\r"))}},
      editMenu(true),
      {"Object",
       {item("Hide Selection", "cmdHide", command("3")), item("Show All", "cmdShowAll", optionCommand("3")),
        kSeparator, item("Lock Selection", "cmdLock", command("2")),
        item("Unlock All", "cmdUnlockAll", optionCommand("2"))}},
      {"Type",
       {item("Character", "cmdCharacter", command("t")), item("Paragraph", "cmdParagraph", optionCommand("t")),
        kSeparator, changeCase, kSeparator, item("Create Outlines", "cmdOutlines", shiftCommand("o"))}},
      {"View",
       {item("Zoom In", "cmdZoomIn", command("=")), item("Zoom Out", "cmdZoomOut", command("-")),
        item("Fit Artboard in Window", "cmdFit", command("0")), item("Actual Size", "cmdActual", command("1"))}},
      windowMenu(true),
  };
}

// Matches the whole name, case included. "cmdSaveAs" gives "saveas", while "openDrawing", "cut:"
// and "cmdNew" are not in the table and give nothing, so a caller must be ready for an action
// without a word.
std::optional<std::string> pageWord(std::string_view action) {
  for (const auto& [name, word] : kPageWords)
    if (name == action) return std::string(word);
  return std::nullopt;
}

// True for the actions in kDocumentOnly, each of which also has a page word. The reverse does not
// hold: "cmdCharacter" and "cmdOutlines" have a word but give false here. A new action has to be
// added to each table separately.
bool isDocumentOnly(std::string_view action) {
  for (auto name : kDocumentOnly)
    if (name == action) return true;
  return false;
}

}  // namespace vd::files
