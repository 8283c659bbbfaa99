// Why a gradient template package could not be made. The text is a sentence for the log.
#pragma once

#include <string>
#include <variant>

namespace vd::companion::GradTemplate {

struct Failure {
  std::string description;
};

// The bytes made, or why there are none.
using Built = std::variant<std::string, Failure>;

}  // namespace vd::companion::GradTemplate
