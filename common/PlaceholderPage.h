// The page a window or the drawing layer shows where the editor's own page is missing. The
// editor's pages ship with the product, not with these programs, so each server answers with
// this page for the pages its windows open whenever its web folder lacks them; a page that is
// there always wins.
//
// The window page says in one sentence that the pages are not installed and names the document.
// The layer page speaks the drawing layer's protocol as far as the layer needs to stay open: it
// reports "ready" and the one region it shows its sentence in, answers commands as unhandled,
// and asks to be closed on Escape or its Close button.
#pragma once

#include <string>
#include <string_view>

namespace vd {

enum class Placeholder { window, layer };

// The page, as UTF-8 HTML. `documentName` (outside input; empty when unknown) is written
// escaped.
std::string placeholderPage(Placeholder kind, std::string_view documentName = {});

// Served with this content type.
inline constexpr std::string_view kPlaceholderType = "text/html; charset=utf-8";

}  // namespace vd
