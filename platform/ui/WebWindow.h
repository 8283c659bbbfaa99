// A window that holds one web view: the programs' side windows, document windows and the
// drawing layer's floating panel.
//
// Frames are in bottom-left screen coordinates (see platform/Screens.h) and are the window's
// outer frame as the window system places it. On Linux under X11 the window manager has the
// last word: it may keep a window off a place it does not allow or add its own decorations
// around the frame. A floating panel's transparency needs a compositing manager; without one
// its clear parts show black. Main thread only.
#pragma once

#include "common/Defaults.h"
#include "common/Rect.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vd::platform {

// A key pressed in a window: the key's character without modifiers, lower-cased ("w", "."), and
// the modifiers held. On Linux Command is Ctrl, Option is Alt and Control is the Super key, as in
// the menus' key equivalents (platform/ui/KeyEquivalent.h).
struct KeyPress {
  std::string characters;
  bool command = false;
  bool option = false;
  bool control = false;
  bool shift = false;
};

struct WebWindowOptions {
  enum class Kind {
    titled,    // an ordinary window with title bar: closable, resizable
    floating,  // a non-activating panel: kept above, on every desktop, off the taskbar, never
               // takes the focus when shown, clear background where the page is clear
  };
  Kind kind = Kind::titled;
  std::string title;
  Size size{800, 600};
  Size minSize{0, 0};
};

// The title a window shows: a document with unsaved changes has a "*" before it.
inline std::string shownTitle(const std::string& title, bool edited) { return edited ? "*" + title : title; }

class WebWindow {
 public:
  virtual ~WebWindow() = default;

  virtual WebView& webView() = 0;

  virtual void setTitle(const std::string& title) = 0;
  // The mark of a document with unsaved changes. On Linux desktops it is a "*" before the title.
  virtual void setDocumentEdited(bool edited) = 0;
  virtual Rect frame() const = 0;
  virtual void setFrame(const Rect& frame) = 0;
  // Centres the window on the screen it is on (the primary one before it was shown).
  virtual void center() = 0;
  // Restores the frame saved under `name` in `store` (answers whether there was one), then saves
  // the frame there whenever the window moves or changes size.
  virtual bool autosaveFrame(const std::string& name, Defaults& store) = 0;

  // Shows the window, raises it and gives it the keyboard focus (a floating panel only shows).
  virtual void present() = 0;
  // Hides the window without closing it.
  virtual void orderOut() = 0;
  // Minimizes the window (the window manager decides where it goes).
  virtual void miniaturize() = 0;
  // Toggles between the largest size the screen allows and the size before.
  virtual void zoom() = 0;
  virtual bool isVisible() const = 0;
  // Closes the window for good; the closed callback runs as when the user closed it.
  virtual void close() = 0;
  // Called once when the window closes (the user's close button or close()); the window and
  // its view are empty afterwards.
  virtual void setClosedHandler(std::function<void()> closed) = 0;
  // Asked when the user presses the window's close button; false keeps the window open (the
  // asker may close it later). close() never asks.
  virtual void setShouldCloseHandler(std::function<bool()> shouldClose) = 0;
  // Called each time the window becomes the active one (it takes the keyboard focus, by the
  // user's click or by present()).
  virtual void setActivatedHandler(std::function<void()> activated) = 0;

  // Floating panels: where the panel takes mouse input, in window points from its top-left
  // corner; nothing means the whole window, an empty list means nowhere (clicks pass through).
  virtual void setInputShape(const std::optional<std::vector<Rect>>& rects) = 0;
  // Floating panels: the parts of the window drawn at all, in the same points; nothing means the
  // whole window.
  virtual void setShape(const std::optional<std::vector<Rect>>& rects) = 0;
  // Floating panels: whether their clear parts show the windows beneath (false when they paint
  // black because no compositing manager runs).
  virtual bool showsThrough() const = 0;
  // Shows the window, raises it and gives it and its page the keyboard focus (a floating panel
  // too).
  virtual void makeKey() = 0;
  // Called with each key pressed while the window has the focus, before the page sees it; true
  // consumes the key. WebKit hands a key the page did not use back to the window, so one press
  // may arrive twice.
  virtual void setKeyHandler(std::function<bool(const KeyPress&)> handler) = 0;
};

}  // namespace vd::platform
