// Page 1 of a PDF drawn by poppler. Poppler (and the libraries it brings) lives in a module
// (platform/Modules.h) loaded on the first drawing, so that no other work of the program pays
// for loading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vd::files::SlidePic {

// The page drawn twice at one size, on black and on white paper.
struct DrawnPage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> overBlack;  // native-endian ARGB32 words, rows without padding
  std::vector<uint32_t> overWhite;
};

// The module's one entry point: extern "C" bool vd_draw_first_page(const char* pdf, size_t size,
// double longerSide, DrawnPage* page). Draws page 1 with its longer side `longerSide` pixels;
// false for bytes that are not a readable PDF, a locked one, or a page without a usable size.
using PageDrawer = bool (*)(const char* pdf, size_t size, double longerSide, DrawnPage* page);
inline constexpr const char* kPageDrawingModule = "vd_pdfpage.so";
inline constexpr const char* kPageDrawer = "vd_draw_first_page";

}  // namespace vd::files::SlidePic
