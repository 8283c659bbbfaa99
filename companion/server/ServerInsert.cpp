// Placing a drawing on the slide: the body of POST "/api/insert".
#include "common/Base64.h"
#include "common/MainQueue.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "companion/gradient/Look.h"
#include "companion/gradient/Package.h"
#include "companion/gradient/Swatch.h"
#include "companion/layer/Overlay.h"
#include "companion/layer/PaneReader.h"
#include "companion/Log.h"
#include "companion/powerpoint/AXAccess.h"
#include "companion/powerpoint/AddinCheck.h"
#include "companion/powerpoint/MacroReply.h"
#include "companion/powerpoint/PPT.h"
#include "companion/server/Server.h"

#include <unicode/uchar.h>

namespace vd::companion {

namespace {

const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The slide number's decimal digits, those of other scripts written as ASCII; everything else
// (letters, signs, superscripts, fractions) is dropped.
std::string slideDigits(std::string_view text) {
  // Digits are joined across whatever is dropped: "Slide 12" gives "12", "-3" gives "3" and "1/2"
  // gives "12". Text without digits gives an empty string.
  std::string digits;
  for (size_t i = 0; i < text.size();) {
    char32_t c = nextScalar(text, i);
    if (u_charType(UChar32(c)) != U_DECIMAL_DIGIT_NUMBER) continue;
    int value = u_charDigitValue(UChar32(c));
    if (value >= 0 && value <= 9) digits += char('0' + value);
  }
  return digits;
}

// Goes through doubleValue so that a decimal comma is understood: "12,5" reads as 12.5. An
// unreadable field counts as 0.
double number(const std::string& field) {
  Json text = field;
  return Server::doubleValue(&text).value_or(0);
}

// The id as a number when it is a decimal integer that fits; otherwise the text.
Json idValue(const std::string& id) {
  // An empty id must not pass as a number, since the loop below finds nothing wrong with it; it
  // stays an empty text.
  bool digits = !id.empty();
  for (char c : id) digits = digits && c >= '0' && c <= '9';
  if (digits)
    if (auto value = parseUnsigned(id)) return *value;
  return id;
}

// `pane` must hold a state, as it is dereferenced unchecked. The call returns once the reader's
// queue has done the restoring.
void restorePane(const std::optional<PaneState>& pane) {
  PaneReader& reader = PaneReader::shared();
  reader.queue().sync([&] { reader.restore(*pane); });
}

}  // namespace

// Reads the insert macro's reply: "OK" and one separator are cut off, then comes a line with the
// count and one tab-separated line per shape. The caller has checked for the "OK"; the min keeps a
// bare "OK" from cutting past its end.
std::pair<int64_t, std::vector<Server::Placed>> Server::placed(std::string_view reply) {
  auto lines = replyLines(reply.substr(std::min<size_t>(3, reply.size())));
  if (lines.empty()) return {0, {}};
  // A count that does not read (or does not fit) is the number of shape lines.
  int64_t count = parseInt(trim(lines[0])).value_or(int64_t(lines.size() - 1));
  std::vector<Placed> shapes;
  for (size_t i = 1; i < lines.size(); ++i) {
    auto f = split(lines[i], '\t');
    // Short lines are dropped but the count is left alone, so it can exceed the number of shapes
    // returned.
    if (f.size() < 6) continue;
    Placed p;
    // An unreadable index becomes -1, which insert() leaves out when it looks for gradients.
    p.k = parseInt(f[0]).value_or(-1);
    p.name = f[1];
    // Eleven fields or more is the full form. Six to ten is a shorter one without id, rotation and
    // flags, where the geometry starts at field 2: "0", "Path", "10", "20", "30", "40" gives left
    // 10, top 20, width 30, height 40.
    if (f.size() >= 11) {
      p.id = f[2];
      p.left = number(f[3]);
      p.top = number(f[4]);
      p.width = number(f[5]);
      p.height = number(f[6]);
      p.rot = number(f[7]);
      p.fh = flag(f[8]);
      p.fv = flag(f[9]);
      p.need = flag(f[10]);
    } else {
      p.left = number(f[2]);
      p.top = number(f[3]);
      p.width = number(f[4]);
      p.height = number(f[5]);
    }
    shapes.push_back(std::move(p));
  }
  return {count, std::move(shapes)};
}

// Places the path with one macro, then fills gradients with a second one for the shapes that need
// it. Once the first has succeeded the answer is "ok", because the shapes are on the slide; later
// trouble is added to the message.
Json Server::insert(const Json& body) {
  if (auto problem = AddinCheck::problem()) return {{"ok", false}, {"msg", *problem}};
  const std::string path = stringValue(member(body, "path"), "");
  const std::string stroke = stringValue(member(body, "stroke"), "#1F1F1F");
  const std::string width = stringValue(member(body, "width"), "1");
  const std::string fill = stringValue(member(body, "fill"), "none");
  const std::string replace = stringValue(member(body, "replace"), "");
  const Json* closeValue = member(body, "close");
  // True or the number 1 asks for the close; the texts "true" and "1" do not.
  const bool close = closeValue && ((closeValue->is_boolean() && closeValue->get<bool>()) ||
                                    (closeValue->is_number() && closeValue->get<double>() == 1));
  const std::string slide = slideDigits(stringValue(member(body, "slide"), ""));
  if (path.empty()) return {{"ok", false}, {"msg", "Nothing to place."}};

  // Held until the answer is built, pauses included, so a second placing waits and the macros and
  // pane changes of two never mix.
  std::lock_guard one(placing_);
  // The close after placing is meant for the layer hidden here, not one opened meanwhile.
  uint64_t opening = 0;
  // Synchronous, so the layer is suspended before the macro starts, and its number is read in the
  // same step on the main thread.
  if (close) MainQueue::sync([&opening] {
    opening = Overlay::shared().opening;
    Overlay::shared().suspend(true);
  });
  std::optional<PaneState> pane;
  const bool trusted = AXAccess::trusted();
  // The pane's state has to be read before the macro runs, as it is what gets restored afterwards.
  // Without access `pane` stays empty and the restoring is skipped.
  if (trusted) {
    PaneReader& reader = PaneReader::shared();
    pane = reader.queue().syncResult([&] { return reader.read(std::nullopt); });
  }

  std::string reply =
      PPT::run(Macros::Insert.name, {path, stroke, width, fill, replace, slide}, Macros::Insert.timeout);
  if (!startsWith(reply, "OK")) {
    std::string msg = replyError(reply);
    log("Place FAILED: " + msg);
    // Undoes the suspension above; after a failure the layer comes back instead of being closed.
    if (close) MainQueue::sync([] { Overlay::shared().suspend(false); });
    return {{"ok", false}, {"msg", msg}};
  }

  auto [count, shapes] = placed(reply);
  std::string msg = "Placed on the slide as a PowerPoint freeform.";
  // These point into `shapes`, which must not grow or be moved while they are in use.
  std::vector<const Placed*> candidates;
  for (const auto& shape : shapes)
    if (shape.need && shape.k >= 0) candidates.push_back(&shape);
  if (!candidates.empty()) {
    // One look per ";" part of the path, in order, so that a shape's k picks its own: for "a;b;c",
    // k 1 takes the look of "b", and k 3 is out of range and skipped.
    std::vector<GradTemplate::Look> looks;
    for (const auto& part : split(path, ';')) looks.emplace_back(part);
    std::vector<GradTemplate::Item> items;
    std::vector<std::string> lines;
    for (const Placed* shape : candidates) {
      if (uint64_t(shape->k) >= looks.size()) continue;
      const GradTemplate::Look& look = looks[size_t(shape->k)];
      std::optional<GradTemplate::Grad> grad = look.grad;
      // A group shares the first gradient of its members.
      if (!grad && look.group)
        for (const auto& other : looks)
          if (other.grad && other.group == look.group) {
            grad = other.grad;
            break;
          }
      if (!grad) continue;
      GradTemplate::Frame frame{shape->left, shape->top, shape->width, shape->height, shape->rot, shape->fh, shape->fv};
      auto item = GradTemplate::item(int(shape->k), *grad, frame);
      if (!item) continue;
      // `lines` and `items` grow together: each line ties a placed shape's id to the name of its
      // item in the template, and the fill macro gets both.
      lines.push_back(shape->id + "\t" + item->name + "\t" + look.lineSpec(stroke, width));
      items.push_back(std::move(*item));
    }
    if (!items.empty()) {
      std::optional<std::string> note;
      auto built = GradTemplate::build(items);
      if (const auto* failed = std::get_if<GradTemplate::Failure>(&built)) {
        log("Gradient template could not be built: " + failed->description);
        note = "(The gradient could not be finished: " + failed->description + ")";
      } else {
        std::string filled = PPT::run(Macros::TemplateFill.name,
                                      {base64Encode(std::get<std::string>(built)), join(lines, "\n")},
                                      Macros::TemplateFill.timeout);
        if (startsWith(filled, "OK")) {
          log("Gradient template applied to " + formatInt(int64_t(items.size())) + " shape(s).");
        } else {
          log("Gradient template FAILED: " + replyError(filled));
          note = "(The gradient could not be finished: " + replyError(filled) + ")";
        }
      }
      if (note) msg += " " + *note;
    }
  }
  log("Placed " + formatInt(count) + " path(s) on the slide.");
  PPT::run(Macros::Unhide.name, {}, Macros::Unhide.timeout);
  if (pane) {
    // Restored twice, 0.15 s after the unhide and 0.3 s after that, so a change to the pane that
    // comes after the first pass is undone as well.
    Clock::current().sleepFor(secs(0.15));
    restorePane(pane);
    Clock::current().sleepFor(secs(0.3));
    restorePane(pane);
  }
  // Queued so the answer does not wait, and skipped when the layer's number is no longer the one
  // read before placing.
  if (close) MainQueue::async([opening] {
    if (Overlay::shared().opening == opening) Overlay::shared().close(true);
  });

  // Lists all parsed shapes, with or without a gradient, in the order of the reply.
  Json list = Json::array();
  for (const auto& s : shapes)
    list.push_back({{"k", s.k},
                    {"name", s.name},
                    {"id", idValue(s.id)},
                    {"l", s.left},
                    {"t", s.top},
                    {"w", s.width},
                    {"h", s.height},
                    {"rot", s.rot},
                    {"fh", s.fh},
                    {"fv", s.fv}});
  return {{"ok", true}, {"msg", msg}, {"shapes", list}};
}

}  // namespace vd::companion
