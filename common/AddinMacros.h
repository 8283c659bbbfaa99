// The PowerPoint add-in's macros as the programs use them: name, parameters and time-out, in
// one place. The companion runs them as `MACRO_PREFIX` + name through PPT::run; the document
// program runs Qiv_CopyPic through AppleScript. Every parameter is a text and every answer a
// macro reply ("OK", "OK|fields…" or "ERR|message").
#pragma once

#include <string_view>

namespace vd {

struct AddinMacro {
  std::string_view name;
  double timeout;                // seconds
  std::string_view parameters;   // what the macro takes, for the reader
  std::string_view answer;       // the fields after "OK|" that callers use
};

namespace Macros {

inline constexpr AddinMacro Version{"Qiv_Version", 60, "none", "the add-in's version, or dev"};
inline constexpr AddinMacro Panel{"Qiv_Panel", 60, "none",
                                  "new, when the side-panel button was just set up"};
inline constexpr AddinMacro Geom{"Qiv_Geom", 60, "none", "the slide geometry text"};
inline constexpr AddinMacro Where{"Qiv_Where", 5, "none",
                                  "the slide geometry text for the current view"};
inline constexpr AddinMacro Zoom{"Qiv_Zoom", 60, "\"fit\"", "status only (\"OK|\")"};
inline constexpr AddinMacro TakeRead{"Qiv_TakeRead", 60, "none", "selection lines"};
inline constexpr AddinMacro Read{"Qiv_Read", 60, "none", "selection lines"};
inline constexpr AddinMacro Hide{"Qiv_Hide", 60, "shape refs joined by \",\"", "status only (\"OK\")"};
// Shows again the shapes hidden for an edit; its time-out depends on the moment (below).
inline constexpr AddinMacro Unhide{"Qiv_Unhide", 15, "none", "number of shapes shown again"};
inline constexpr double kUnhideAtLaunch = 10;
inline constexpr double kUnhideAtQuit = 3;
inline constexpr AddinMacro Slide{"Qiv_Slide", 60, "picture size in pixels (\"1600\" unless asked)",
                                  "slide index, width, height, base64 PNG"};
inline constexpr AddinMacro Theme{"Qiv_Theme", 60, "none", "theme colours"};
inline constexpr AddinMacro Insert{"Qiv_Insert", 60, "six texts", "placed-shape lines"};
inline constexpr AddinMacro TemplateFill{"Qiv_TemplateFill", 60,
                                         "base64 template package, frame lines joined by line feeds",
                                         "status only (\"OK\")"};
inline constexpr AddinMacro CopyPic{"Qiv_CopyPic", 60, "slide, shape",
                                    "left, top, width, height, rotation, flip h, flip v, name; "
                                    "the picture on the pasteboard"};

}  // namespace Macros

}  // namespace vd
