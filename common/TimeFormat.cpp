#include "common/TimeFormat.h"

#include <ctime>

namespace vd {

namespace {

std::tm broken(Clock::WallTime t, bool utc) {
  std::time_t secsSinceEpoch = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  if (utc) gmtime_r(&secsSinceEpoch, &tm);
  else localtime_r(&secsSinceEpoch, &tm);
  return tm;
}

void put(std::string& out, int value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  for (int i = int(digits.size()); i < width; ++i) out += '0';
  out += digits;
}

std::string date(const std::tm& tm, char between) {
  std::string s;
  put(s, tm.tm_year + 1900, 4);
  s += '-';
  put(s, tm.tm_mon + 1, 2);
  s += '-';
  put(s, tm.tm_mday, 2);
  s += between;
  return s;
}

std::string clockPart(const std::tm& tm) {
  std::string s;
  put(s, tm.tm_hour, 2);
  s += ':';
  put(s, tm.tm_min, 2);
  s += ':';
  put(s, tm.tm_sec, 2);
  return s;
}

}  // namespace

std::string stampDateTime(Clock::WallTime t) {
  std::tm tm = broken(t, false);
  return date(tm, ' ') + clockPart(tm);
}

std::string stampTime(Clock::WallTime t) { return clockPart(broken(t, false)); }

std::string stampISO8601(Clock::WallTime t) {
  std::tm tm = broken(t, true);
  return date(tm, 'T') + clockPart(tm) + "Z";
}

}  // namespace vd
