// A PDF colour space as the converter understands it.
//
// ICC profiles are never read (an ICC-based space is the device space of its component count),
// CalGray and CalRGB are the device spaces, and every space that cannot be read is DeviceRGB.
// A value never changes after parsing; the compound cases share their payload, so copying a
// space with the graphics state on every q costs a reference count.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "document/pdf/PDFFunc.h"

namespace vd::files {

class CSpace {
 public:
  enum class Kind : uint8_t { indexed, separation, deviceN, gray, rgb, cmyk, lab, pattern };

  // Colours are entries of a lookup table in a base space.
  struct Indexed;
  // One colorant, shown through a tint transform into an alternate space.
  struct Separation;
  // Several colorants, shown through a tint transform into an alternate space.
  struct DeviceN;

  CSpace() = default;  // DeviceGray, the space of a new graphics state
  static CSpace gray() { return CSpace(Kind::gray); }
  static CSpace rgb() { return CSpace(Kind::rgb); }
  static CSpace cmyk() { return CSpace(Kind::cmyk); }
  static CSpace lab() { return CSpace(Kind::lab); }
  static CSpace pattern() { return CSpace(Kind::pattern); }
  explicit CSpace(Indexed value);
  explicit CSpace(Separation value);
  explicit CSpace(DeviceN value);

  Kind kind() const { return kind_; }

  // The number of colour components.
  int64_t n() const;

  // The components a colour gets when this space is selected.
  std::vector<double> initial() const;

  // The work of one colour in this space, in operations of a page's budget: its colorants and
  // the weight of the tint transforms it runs through.
  int64_t weight() const { return weight_; }

  // The payload of a compound space; null for every other kind.
  const Indexed* indexed() const;
  const Separation* separation() const;
  const DeviceN* deviceN() const;

 private:
  explicit CSpace(Kind kind) : kind_(kind) {}

  Kind kind_ = Kind::gray;
  int64_t weight_ = 0;
  std::variant<std::monostate, std::shared_ptr<const Indexed>, std::shared_ptr<const Separation>,
               std::shared_ptr<const DeviceN>>
      payload_;
};

struct CSpace::Indexed {
  CSpace base;
  int64_t hival = 0;   // the highest index
  std::string lookup;  // base-space components as bytes, base.n() per index
};

struct CSpace::Separation {
  CSpace alternate;
  std::optional<PDFFunc> tint;
  bool none = false;  // the colorant "None", which paints nothing
};

struct CSpace::DeviceN {
  CSpace alternate;
  std::optional<PDFFunc> tint;
  int64_t colorants = 1;
};

}  // namespace vd::files
