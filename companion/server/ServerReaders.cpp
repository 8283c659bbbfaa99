/*
 * Turns loosely typed input into values the server can use: macro replies into lines and items,
 * and JSON values or text into numbers, strings and flags. Bad input raises no error here; it
 * yields nothing, a fallback or false, and the caller picks the default.
 */
#include "common/Numbers.h"
#include "common/Text.h"
#include "common/Url.h"
#include "companion/server/Server.h"

#include <cmath>

namespace vd::companion {

// Vertical tabs and form feeds count as line ends too. Empty lines vanish, so an index counts the
// lines with text, not those sent.
std::vector<std::string> Server::replyLines(std::string_view text) {
  std::string unified(text);
  for (char& c : unified)
    if (c == '\v' || c == '\f') c = '\n';
  std::vector<std::string> lines;
  for (auto& line : splitLines(unified))
    if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

Json Server::items(std::string_view reply) {
  Json items = Json::array();
  if (!startsWith(reply, "OK|")) return items;
  auto lines = replyLines(reply.substr(3));
  // The first line is a header.
  for (size_t i = 1; i < lines.size(); ++i) {
    auto fields = split(lines[i], '\t');
    if (fields.size() < 2) continue;
    // Two fields are a name and a path without a reference; from three on, the reference comes
    // first.
    if (fields.size() == 2) {
      items.push_back({{"ref", ""}, {"name", fields[0]}, {"path", fields[1]}, {"info", Json::object()}});
      continue;
    }
    items.push_back({{"ref", fields[0]},
                     {"name", fields[1]},
                     {"path", fields[2]},
                     {"info", info(fields.size() > 3 ? fields[3] : "")}});
  }
  return items;
}

namespace {

// A value the add-in meant as a number: digits with sign, point and exponent only, starting like
// a number, and reading completely as a finite one.
std::optional<double> infoNumber(std::string_view value) {
  if (value.empty()) return std::nullopt;
  char first = value.front();
  // A leading "+" is not accepted, so "+5" stays text, as does "12pt" by the check below.
  if (!((first >= '0' && first <= '9') || first == '-' || first == '.')) return std::nullopt;
  for (char c : value)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
  auto number = parseDouble(value);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

}  // namespace

Json Server::info(std::string_view text) {
  Json info = Json::object();
  // A key without a value gets an empty text, and a repeated key keeps its last value.
  for (const auto& [key, value] : queryItems(text)) {
    if (key.empty()) continue;
    const std::string v = value.value_or("");
    if (auto number = infoNumber(v)) info[key] = *number;
    else info[key] = v;
  }
  return info;
}

std::optional<double> Server::doubleValue(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) {
    double number = value->get<double>();
    if (std::isfinite(number)) return number;
    return std::nullopt;
  }
  if (!value->is_string()) return std::nullopt;
  // A comma is taken as the decimal sign, never as a thousands separator: "1,5" is 1.5 and "1,234"
  // is 1.234.
  auto number = parseDouble(replaceAll(trimSpaces(value->get_ref<const std::string&>()), ",", "."));
  if (number && std::isfinite(*number)) return number;
  return std::nullopt;
}

std::string Server::stringValue(const Json* value, std::string_view fallback) {
  if (!value) return std::string(fallback);
  if (value->is_string()) return value->get<std::string>();
  double number = 0;
  if (value->is_boolean()) number = value->get<bool>() ? 1 : 0;
  else if (value->is_number()) number = value->get<double>();
  else return std::string(fallback);
  if (!std::isfinite(number)) return std::string(fallback);
  // Whole numbers are written without a fraction, 2.0 as "2" and true as "1"; the bound keeps the
  // cast within int64_t. Others, like 1.5, take the shortest form.
  if (number == std::trunc(number) && std::fabs(number) < 1e15) return formatInt(int64_t(number));
  return formatShortest(number);
}

// Besides the two words, a number other than zero counts as true: "-1" does, "0" and "no" do not.
bool Server::flag(std::string_view text) {
  std::string word = lowerASCII(trimSpaces(text));
  if (word == "true" || word == "yes") return true;
  // Not a number is no number that is not zero.
  auto number = parseFloatLiteral(word);
  return number && !std::isnan(*number) && *number != 0;
}

}  // namespace vd::companion
