// PDF pages to SVG text with counters.
//
// `PDFToSVG::convert` opens a document from its bytes and converts each page with a converter of
// its own: a fresh graphics state, output lists, counters, caches and operator table. The scan calls
// one callback per operator (59 in all: graphics state, XObjects and marked content; paths and
// painting; colours and shadings; text) and the callbacks append SVG elements to `out` and
// gradient definitions to `defs`, which `run` frames into the page's SVG document.
//
// A conversion runs synchronously on the caller's thread, shares no mutable state (several may run
// at once on different threads), reads nothing but the given bytes and never throws.
#pragma once

#include "common/Json.h"
#include "document/pdf/CSpace.h"
#include "document/pdf/FontProgram.h"
#include "document/pdf/Geometry.h"
#include "document/pdf/PathData.h"
#include "document/pdf/PdfDocument.h"
#include "document/pdf/PdfObject.h"
#include "document/pdf/PdfScanner.h"
#include "document/pdf/SvgElements.h"
#include "document/pdf/TextRun.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

class PDFFont;

class PDFToSVG {
 public:
  // The graphics state. Saving it is copying it; the clip path is shared between copies, so a long
  // run of q stays linear in memory. A clip path holds its bytes of the page's budget until the
  // last state that has it is gone.
  struct GS {
    Affine ctm;
    CSpace fillCS = CSpace::gray();
    CSpace strokeCS = CSpace::gray();
    std::optional<std::string> fill = "#000000";
    std::optional<std::string> stroke = "#000000";
    std::optional<std::string> fillGrad;
    std::optional<std::string> strokeGrad;
    double lw = 1;
    double ca = 1;
    double CA = 1;
    std::shared_ptr<const Path> clip;
    std::optional<Rect> clipBox;
    int64_t clipID = 0;
    Affine base;
    std::shared_ptr<const PDFFont> tFont;
    double tSize = 0;
    double tc = 0;
    double tw = 0;
    double tz = 1;
    double tl = 0;
    int64_t tr = 0;
    double rise = 0;
  };

  // The pages 1 to maxPages of the PDF in `data`, one record each ("w", "h", "svg", "paths",
  // "text", "words", "images", "clips"). Empty when the bytes are no PDF, the document has no
  // pages or needs a password, or maxPages is below 1. A page that cannot be read is left out.
  static std::vector<Json> convert(std::string_view data, int maxPages);
  // The same with each page's budget starting from `pageBudget` instead of the standard one.
  static std::vector<Json> convert(std::string_view data, int maxPages, const ScanBudget& pageBudget);
  // The same, adding to `notes` a line for each page that stopped at a budget, for the log.
  static std::vector<Json> convert(std::string_view data, int maxPages, std::vector<std::string>& notes);

  // Page `number` (from 1) of the PDF in `data` converted alone, with the number of pages convert()
  // would look at (the document's pages, at most maxPages), counted without converting any. No
  // record when the page is beyond that count or cannot be read.
  struct OnePage {
    int pages = 0;
    std::optional<Json> record;
    // The document the page was read from, held until this is dropped: a caller that ends the
    // process right after may leave it to the process's end, as freeing a large document's objects
    // costs up to a tenth of the page's time.
    std::shared_ptr<PdfDocument> document;
  };
  static OnePage convertPage(std::string_view data, int number, int maxPages);

  PDFToSVG();

  // Sets up page space, scans the page's content and returns the page record. Once per converter,
  // after `hiddenOCG` is set.
  Json run(const PdfPage& page);

  // Fills `table` with the 59 operator callbacks.
  static void registerOperators(OperatorTable& table);
  // The converter that the scanner hands every callback.
  static PDFToSVG* me(void* info) { return static_cast<PDFToSVG*>(info); }

  // A number as SVG text: rounded to hundredths, whole numbers without a point, others as "%g".
  static std::string num(double x);
  // The same text appended to `to`.
  static void appendNum(std::string& to, double x);
  // The most characters that text takes.
  static constexpr size_t kNumChars = 24;
  // The same text written at `to`; the end of what was written.
  static char* writeNum(char* to, double x);
  // The current operator's last n numeric operands in content order; missing ones read 0.
  static std::vector<double> nums(PdfScanner& scanner, int n);
  // The same for a count fixed by the operator, without an allocation per operator.
  template <size_t N>
  static std::array<double, N> nums(PdfScanner& scanner) {
    std::array<double, N> values{};
    for (size_t i = N; i-- > 0;) values[i] = scanner.popNumber().value_or(0.0);
    return values;
  }
  // Every operand of the current operator, the first first.
  static std::vector<PdfObject> popAll(PdfScanner& scanner);
  static std::optional<std::string> name(const PdfObject& object);
  static std::optional<double> number(const PdfObject& object);
  // An array of six numbers as a matrix; none for anything else.
  static std::optional<Affine> matrix(const PdfObject& object);
  // A named resource of the content being scanned, searched outward through the invoking content.
  std::optional<PdfObject> resource(PdfScanner& scanner, std::string_view category, std::string_view name) const;

  // Graphics state, XObjects and marked content.
  bool saveState();                              // q; false when the budget holds no more states
  void restoreState();                           // Q
  // After a form: the states it saved are dropped and the one saved before it, at `saved` (one
  // past its place), is back, with `unsaved` states past the budget as before the form.
  void endForm(size_t saved, int64_t unsaved);
  void concat(PdfScanner& scanner);              // cm
  void lineWidth(PdfScanner& scanner);           // w
  void extGState(PdfScanner& scanner);           // gs
  void drawXObject(PdfScanner& scanner);         // Do
  void inlineImage();                            // BI
  void beginMarked(PdfScanner& scanner);         // BDC
  void beginMarkedPlain();                       // BMC
  void endMarked();                              // EMC

  // Path construction, painting and clipping.
  void moveTo(PdfScanner& scanner);              // m
  void lineTo(PdfScanner& scanner);              // l
  void curveTo(PdfScanner& scanner);             // c
  void curveFromCurrent(PdfScanner& scanner);    // v
  void curveToEnd(PdfScanner& scanner);          // y
  void rectangle(PdfScanner& scanner);           // re
  void closeSub();                               // h
  void paint(bool fill, bool stroke, bool evenOdd);
  void finishPath();                             // n
  void clipNext();                               // W, W*
  Point dev(double x, double y) const;
  double ctmScale() const;

  // Colours and shadings.
  void setGray(PdfScanner& scanner, bool stroke);         // g, G
  void setRGB(PdfScanner& scanner, bool stroke);          // rg, RG
  void setCMYK(PdfScanner& scanner, bool stroke);         // k, K
  void setColourSpace(PdfScanner& scanner, bool stroke);  // cs, CS
  void setColour(PdfScanner& scanner, bool stroke);       // sc, scn, SC, SCN
  void shade(PdfScanner& scanner);                        // sh
  // The colour space that an object or a name stands for; `rgb` past six steps of references.
  // A space read from an indirect object is kept for the page.
  CSpace spaceFrom(const PdfObject& object, PdfScanner& scanner, int level);
  CSpace spaceNamed(std::string_view spaceName, PdfScanner& scanner, int level);
  CSpace parseSpace(const PdfObject& object, PdfScanner& scanner, int level);
  // The colour text of the components in the space, none for the colorant "None".
  std::optional<std::string> hex(const CSpace& space, const std::vector<double>& comps);
  // Appends the shading as a gradient to `defs`, in the given shading space; its id, or none.
  std::optional<std::string> gradient(const PdfObject& shading, PdfScanner& scanner, const Affine& space);

  // Text.
  static void registerTextOperators(OperatorTable& table);  // BT ... TJ
  // The font resource of that name in the content being scanned, built once per page.
  std::shared_ptr<const PDFFont> font(PdfScanner& scanner, std::string_view fontName);
  void nextLine();                     // T*
  void show(std::string_view bytes);   // the glyphs of one string
  void flushText();                    // writes the pending run

  // The page's work and memory limits: first, so that it outlives the clip paths that give their
  // bytes back to it.
  ScanBudget budget;
  GS gs;
  std::deque<GS> stack;  // grows without moving what it holds, so a deep one costs its states alone
  Path path;
  uint64_t pathHeld = 0;  // the held bytes that `path` takes
  int64_t unsavedStates = 0;  // q operators past the budget, each undone by one Q
  // The states (saved and unsaved) a Q leaves alone: those of the content that drew the form being
  // drawn, the state saved for the form included.
  int64_t formStates = 0;
  Point cur;
  bool pendingClip = false;
  SvgElements out{"\n"};
  SvgElements defs;
  int64_t gradN = 0;
  int64_t paths = 0;
  int64_t text = 0;
  int64_t images = 0;
  int64_t words = 0;
  Affine tm;
  Affine tlm;
  std::optional<TextRun> pendingRun;  // the text run being collected
  std::map<int64_t, std::shared_ptr<const PDFFont>> fontCache;
  std::map<const void*, std::shared_ptr<const PDFFont>> directFontCache;  // direct dictionaries by address
  std::shared_ptr<ProgramEncodings> programEncodings = std::make_shared<ProgramEncodings>();  // per document
  int64_t clipN = 0;
  std::set<int64_t> masked;
  Rect pageBox{0, 0, 0, 0, false};
  Affine flip;
  std::set<int64_t> hiddenOCG;
  int hiddenDepth = 0;
  int depth = 0;
  std::map<std::string, std::string> colorCache;
  std::map<int64_t, CSpace> spaceCache;  // colour spaces of this page by object identity
  OperatorTable table;

  // A form drawn again in the same state writes the same elements: the first drawing's elements
  // become a group that later drawings reference with <use>, so a form that draws itself several
  // times a level costs its levels, not their product.
  struct FormDrawing {
    uint64_t first = 0, end = 0;  // where in `out` the text the first drawing wrote begins and ends
    uint64_t order = 0;         // when the first drawing began; an outer form began earlier
    std::string id;             // the group's id once a second drawing referenced it
    int64_t paths = 0, text = 0, words = 0, images = 0;  // what the drawing counted
    Point cur;
    Affine tm, tlm;
    bool pendingClip = false;
  };
  std::map<std::string, FormDrawing> formDrawings;  // by form and drawing state
  std::vector<const FormDrawing*> groups;           // the drawings referenced again
  uint64_t formOrder = 0;
  int64_t formScans = 0;           // forms whose content was scanned on this page
  std::vector<std::string> notes;  // what the page left out past its budgets, for the log

 private:
  static std::vector<Json> convertPages(std::string_view data, int maxPages, const ScanBudget& pageBudget,
                                        std::vector<std::string>* notes);
  // Starts a subpath at the current point when the path has none open; false when the budget
  // holds no more.
  bool startSubpath();
  // Takes held bytes for the path; false when the budget has no more.
  bool holdPath(uint64_t size);
  // Gives back what the path held; the path itself is dropped or moved by the caller.
  void releasePath();
  // Appends an element to `out` or `defs`, charged to the page's budget. An element beyond the
  // budget is dropped and ends the page's drawing; false then.
  bool append(SvgElements& list, std::string element);
  // Ends the page's drawing: what follows in its content is not read.
  void stopDrawing();
  // The SVG document of the page, made of the elements of `out`, which it empties.
  std::string frame(double w, double h);
  // The state a form's drawing depends on, as a key; nothing when the form cannot be drawn again
  // from a record (a text run is pending).
  std::optional<std::string> drawingState(int64_t form) const;
  // Draws a form again from the record of its first drawing in the same state.
  void drawAgain(FormDrawing& drawing);
};

}  // namespace vd::files
