#include "document/pdf/CSpace.h"

#include <algorithm>
#include <utility>

namespace vd::files {

namespace {

int64_t tintWeight(const std::optional<PDFFunc>& tint) { return tint ? tint->weight() : 0; }

}  // namespace

CSpace::CSpace(Indexed value)
    : kind_(Kind::indexed),
      weight_(value.base.weight()),
      payload_(std::make_shared<const Indexed>(std::move(value))) {}

CSpace::CSpace(Separation value)
    : kind_(Kind::separation),
      weight_(value.alternate.weight() + tintWeight(value.tint)),
      payload_(std::make_shared<const Separation>(std::move(value))) {}

CSpace::CSpace(DeviceN value)
    : kind_(Kind::deviceN),
      weight_(value.colorants + value.alternate.weight() + tintWeight(value.tint)),
      payload_(std::make_shared<const DeviceN>(std::move(value))) {}

int64_t CSpace::n() const {
  switch (kind_) {
    case Kind::indexed:
    case Kind::separation:
    case Kind::gray:
      return 1;
    case Kind::deviceN:
      return deviceN()->colorants;
    case Kind::rgb:
    case Kind::lab:
      return 3;
    case Kind::cmyk:
      return 4;
    case Kind::pattern:
      return 0;
  }
  return 0;
}

std::vector<double> CSpace::initial() const {
  switch (kind_) {
    case Kind::separation:
      return {1};
    case Kind::deviceN:
      return std::vector<double>(size_t(std::max<int64_t>(n(), 0)), 1.0);
    case Kind::rgb:
    case Kind::lab:
      return {0, 0, 0};
    case Kind::cmyk:
      return {0, 0, 0, 1};
    case Kind::indexed:
    case Kind::gray:
    case Kind::pattern:
      return {0};
  }
  return {0};
}

const CSpace::Indexed* CSpace::indexed() const {
  auto p = std::get_if<std::shared_ptr<const Indexed>>(&payload_);
  return p ? p->get() : nullptr;
}

const CSpace::Separation* CSpace::separation() const {
  auto p = std::get_if<std::shared_ptr<const Separation>>(&payload_);
  return p ? p->get() : nullptr;
}

const CSpace::DeviceN* CSpace::deviceN() const {
  auto p = std::get_if<std::shared_ptr<const DeviceN>>(&payload_);
  return p ? p->get() : nullptr;
}

}  // namespace vd::files
