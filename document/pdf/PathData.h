// A path in page space, kept as its SVG path data written while the segments arrive.
//
// A page may build one path of millions of segments: the path holds its text ("M10 772L30 752Z")
// and nothing per segment, besides what painting and clipping ask of it, the bounds of its points
// and where its last subpath began.
#pragma once

#include "document/pdf/Geometry.h"

#include <cstdint>
#include <string>

namespace vd::files {

class Path {
 public:
  // Starts a subpath at p.
  void moveTo(Point p);
  // A segment of the last subpath, which must have been started.
  void lineTo(Point p);
  void curveTo(Point c1, Point c2, Point p);
  // A closed subpath of four corners.
  void rectangle(Point p0, Point p1, Point p2, Point p3);
  // Closes the last subpath; closing it again changes nothing.
  void close();

  bool empty() const { return data_.empty(); }
  // Whether a segment now needs a subpath started first: none was, or the last one is closed.
  bool needsStart() const { return data_.empty() || closed_; }
  // Where the last subpath began.
  Point start() const { return start_; }
  // The path data ("M0 792L10 792Z"); the numbers in hundredths as the page writes them.
  const std::string& data() const { return data_; }
  // The path data, leaving the path empty.
  std::string takeData();
  // The bounds of the points; not finite when a point is not.
  Rect box() const;
  // The bytes the text takes more at the next call of any of the first five, 0 while it has room.
  uint64_t growth() const;
  // The bytes the text has room for.
  uint64_t capacity() const { return data_.capacity(); }
  // Gives back the room the text keeps beyond its bytes, for a path that is done.
  void trim() { data_.shrink_to_fit(); }

 private:
  // Makes room for the longest text one call writes (a rectangle) and for the element that
  // painting writes around the text.
  void makeRoom();
  void add(Point p);
  // One segment of a single point (M or L): its text, then its point in the box.
  void segment(char verb, Point p);

  std::string data_;
  Rect bounds_ = Rect::nullRect();
  bool finite_ = true;
  bool closed_ = false;
  Point start_;
};

}  // namespace vd::files
