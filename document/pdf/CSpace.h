// Colour spaces of a page's fill and stroke colours.
#pragma once

namespace vd::files {

// A default CSpace is DeviceGray, the space of a new graphics state.
class CSpace {
 public:
  enum class Kind { indexed, separation, deviceN, gray, rgb, cmyk, lab, pattern };

  static CSpace gray() { return CSpace{}; }
  Kind kind() const { return kind_; }

 private:
  Kind kind_ = Kind::gray;
};

}  // namespace vd::files
