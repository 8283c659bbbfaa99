/*
 * Computes the expected values for the font tests by a route that avoids the layout and path code
 * under test. HarfBuzz shapes text and draws glyphs straight from a font file, while `geometryOf`
 * reads SVG path data; both feed the same Flattener, so area and bounds from either side carry the
 * same flattening error and can be compared closely. Coordinates stay in design units until
 * `outline` scales them and turns the y axis downwards.
 */
#include "tests/fonts/FontsReference.h"

#include "document/services/fonts/Fonts.h"

#include <cmath>
#include <cstdlib>

namespace vd::files::test {

namespace {

// Straight pieces per curve. Both sides of a comparison use the same count, so the approximation
// largely cancels out.
constexpr int kSteps = 16;

// Flattens curves into polygons, contour by contour.
struct Flattener {
  Geometry g;
  double startX = 0, startY = 0, x = 0, y = 0;
  bool open = false;

  // Widens the bounds only; the pen and the area are left alone.
  void point(double px, double py) {
    g.minX = std::min(g.minX, px), g.maxX = std::max(g.maxX, px);
    g.minY = std::min(g.minY, py), g.maxY = std::max(g.maxY, py);
  }
  // Adds one term of the shoelace formula, so the sign of the area follows the contour's
  // direction. For the unit square (0,0), (1,0), (1,1), (0,1) the four edges add 0, 0.5, 0.5 and
  // 0, giving 1. The sum is right only once the contour is closed.
  void edge(double px, double py) {
    g.area += (x * py - px * y) / 2;
    x = px, y = py;
    point(px, py);
  }
  void move(double px, double py) {
    // Closes the previous contour first, while `startX` and `startY` still belong to it.
    close();
    startX = x = px, startY = y = py;
    open = true;
    point(px, py);
  }
  void cubic(double c1x, double c1y, double c2x, double c2y, double ex, double ey) {
    // `edge` moves x and y at each step, so the curve's start has to be saved before the loop.
    double x0 = x, y0 = y;
    for (int i = 1; i <= kSteps; ++i) {
      double t = double(i) / kSteps, u = 1 - t;
      edge(u * u * u * x0 + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * ex,
           u * u * u * y0 + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * ey);
    }
  }
  // Calling this twice is harmless: the second call finds `open` false and adds nothing. The pen
  // ends at the contour's start.
  void close() {
    if (open) edge(startX, startY);
    open = false;
  }
};

struct Transform {
  double sx, sy, dx, dy;
};

// Passed to HarfBuzz as the draw data pointer; it has to outlive only the drawing of one glyph.
struct DrawData {
  Flattener* f;
  Transform m;
};

void hbMove(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  auto* dd = static_cast<DrawData*>(d);
  dd->f->move(dd->m.sx * x + dd->m.dx, dd->m.sy * y + dd->m.dy);
}
void hbLine(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  auto* dd = static_cast<DrawData*>(d);
  dd->f->edge(dd->m.sx * x + dd->m.dx, dd->m.sy * y + dd->m.dy);
}
void hbQuad(hb_draw_funcs_t*, void* d, hb_draw_state_t* st, float cx, float cy, float x, float y, void*) {
  auto* dd = static_cast<DrawData*>(d);
  const auto& m = dd->m;
  // HarfBuzz keeps the current point in untransformed font units, so it goes through the same
  // transform as the other points.
  double px = m.sx * st->current_x + m.dx, py = m.sy * st->current_y + m.dy;
  double qx = m.sx * cx + m.dx, qy = m.sy * cy + m.dy, ex = m.sx * x + m.dx, ey = m.sy * y + m.dy;
  // Raises the quadratic to an equal cubic by moving each control point two thirds of the way from
  // an end to the quadratic control. With 0, 3, 6 along one axis the controls become 2 and 4.
  dd->f->cubic(px + 2.0 / 3 * (qx - px), py + 2.0 / 3 * (qy - py), ex + 2.0 / 3 * (qx - ex),
               ey + 2.0 / 3 * (qy - ey), ex, ey);
}
void hbCubic(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
             float y, void*) {
  auto* dd = static_cast<DrawData*>(d);
  const auto& m = dd->m;
  dd->f->cubic(m.sx * c1x + m.dx, m.sy * c1y + m.dy, m.sx * c2x + m.dx, m.sy * c2y + m.dy, m.sx * x + m.dx,
               m.sy * y + m.dy);
}
void hbClose(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { static_cast<DrawData*>(d)->f->close(); }

}  // namespace

Json shaped(const Json& request, bool korvel) {
  return parseJson(Fonts::shape(request, korvel)).value_or(Json());
}

Geometry geometryOf(const std::string& d) {
  Flattener f;
  size_t i = 0;
  auto number = [&]() {
    while (i < d.size() && d[i] == ' ') ++i;
    char* end = nullptr;
    double v = std::strtod(d.c_str() + i, &end);
    // When no number can be read, `strtod` leaves `end` where it began and the value is 0. The
    // outer loop still ends, because each round consumes a command letter.
    i = size_t(end - d.c_str());
    return v;
  };
  while (i < d.size()) {
    char command = d[i++];
    if (command == 'M' || command == 'L') {
      double x = number(), y = number();
      command == 'M' ? f.move(x, y) : f.edge(x, y);
    } else if (command == 'C') {
      double v[6];
      for (double& n : v) n = number();
      f.cubic(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (command == 'Z') {
      f.close();
    } else {
      // Anything but the four commands stops the reading, including a space before a command
      // letter; what was read so far is kept.
      break;
    }
  }
  f.close();
  return f.g;
}

ReferenceFont::ReferenceFont(const std::string& file) {
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  face_ = hb_face_create(blob, 0);
  // The face holds its own reference to the blob, so this one can be released at once.
  hb_blob_destroy(blob);
  font_ = hb_font_create(face_);
  upem_ = hb_face_get_upem(face_);
}

ReferenceFont::~ReferenceFont() {
  hb_font_destroy(font_);
  hb_face_destroy(face_);
}

double ReferenceFont::ascender() const {
  hb_font_extents_t e{};
  hb_font_get_h_extents(font_, &e);
  return e.ascender;
}

double ReferenceFont::descender() const {
  hb_font_extents_t e{};
  hb_font_get_h_extents(font_, &e);
  // HarfBuzz gives the descender as negative below the baseline; callers get it positive.
  return -double(e.descender);
}

std::vector<ReferenceGlyph> ReferenceFont::shape(const std::string& text) const {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.c_str(), int(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  // No scale is set on the font, so positions come out in design units.
  hb_shape(font_, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  std::vector<ReferenceGlyph> out;
  double pen = 0;
  for (unsigned i = 0; i < count; ++i) {
    // After shaping, `codepoint` holds a glyph index and no longer a character. The offset shifts
    // only this glyph; the pen moves by the advance alone.
    out.push_back({info[i].codepoint, pen + pos[i].x_offset, double(pos[i].y_offset), double(pos[i].x_advance)});
    pen += pos[i].x_advance;
  }
  hb_buffer_destroy(buffer);
  return out;
}

Geometry ReferenceFont::outline(const std::string& text, double size, double baseline) const {
  hb_draw_funcs_t* funcs = hb_draw_funcs_create();
  hb_draw_funcs_set_move_to_func(funcs, hbMove, nullptr, nullptr);
  hb_draw_funcs_set_line_to_func(funcs, hbLine, nullptr, nullptr);
  hb_draw_funcs_set_quadratic_to_func(funcs, hbQuad, nullptr, nullptr);
  hb_draw_funcs_set_cubic_to_func(funcs, hbCubic, nullptr, nullptr);
  hb_draw_funcs_set_close_path_func(funcs, hbClose, nullptr, nullptr);
  Flattener f;
  double scale = size / upem_;
  for (const auto& g : shape(text)) {
    // The negative y scale flips the font's upward axis: at scale 0.05 and baseline 90, a point
    // 200 units up lands at 80.
    DrawData data{&f, {scale, -scale, g.x * scale, baseline - g.y * scale}};
    hb_font_get_glyph_shape(font_, g.glyph, funcs, &data);
    f.close();
  }
  hb_draw_funcs_destroy(funcs);
  return f.g;
}

}  // namespace vd::files::test
