/*
 * Checks how a JSON script is turned into canned PowerPoint replies, given a macro's name and how
 * many of its answers are already used. A macro without a usable answer, or a script that is not
 * an object, gives an error text naming the macro.
 */
#include "companion/powerpoint/ScriptedPowerPoint.h"

#include <gtest/gtest.h>

namespace vd::companion {
namespace {

// An entry is a text, an object with reply and delay in seconds, or a list of these. Past the end
// of a list its last answer repeats, so the tenth call to Qiv_Where still gets "OK|3". A negative
// delay counts as zero.
TEST(ScriptedPowerPoint, RepliesFromTheScript) {
  const Json script = Json::parse(R"({
      "Qiv_Version": "OK|dev",
      "Qiv_Where": ["OK|1", {"reply": "OK|2", "after": 1.5}, "OK|3"],
      "Qiv_Geom": {"after": 2},
      "Qiv_Read": [],
      "Qiv_Zoom": {"reply": "OK|", "after": -4}})");
  struct Case {
    const char* macro;
    size_t used;
    std::string text;
    double delay;
  } cases[] = {
      {"Qiv_Version", 5, "OK|dev", 0},
      {"Qiv_Where", 0, "OK|1", 0},
      {"Qiv_Where", 1, "OK|2", 1.5},
      {"Qiv_Where", 9, "OK|3", 0},
      {"Qiv_Geom", 0, "ERR|No answer scripted for Qiv_Geom.", 0},
      {"Qiv_Read", 0, "ERR|No answer scripted for Qiv_Read.", 0},
      {"Qiv_Zoom", 0, "OK|", 0},
      {"Qiv_Theme", 0, "ERR|No answer scripted for Qiv_Theme.", 0},
  };
  for (const auto& c : cases) {
    auto reply = ScriptedPowerPoint::replyFrom(script, c.macro, c.used);
    EXPECT_EQ(reply.direct, c.text) << c.macro << " " << c.used;
    EXPECT_EQ(toSeconds(reply.delay), c.delay) << c.macro << " " << c.used;
  }
  EXPECT_EQ(ScriptedPowerPoint::replyFrom(std::nullopt, "Qiv_X", 0).direct, "ERR|No answer scripted for Qiv_X.");
  EXPECT_EQ(ScriptedPowerPoint::replyFrom(Json::array(), "Qiv_X", 0).direct, "ERR|No answer scripted for Qiv_X.");
}

}  // namespace
}  // namespace vd::companion
