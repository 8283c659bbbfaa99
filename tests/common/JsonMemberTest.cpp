#include "common/JsonMember.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vd {
namespace {

TEST(JsonMember, ALargeTextMemberIsReadWhereItLies) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> rest;  // nothing: the text is to be parsed whole
    std::string value;
  };
  const Case cases[] = {
      {"among others", R"({"name":"a","data":"QUJD","ext":"svg"})", R"({"name":"a","data":"","ext":"svg"})", "QUJD"},
      {"with white space", " {\n \"data\" : \"QUJD\" } ", " {\n \"data\" : \"\" } ", "QUJD"},
      {"the key elsewhere", R"({"o":{"data":"x"},"a":["data","}"],"t":"a\"b","data":"QQ=="})",
       R"({"o":{"data":"x"},"a":["data","}"],"t":"a\"b","data":""})", "QQ=="},
      {"the last of two", R"({"data":"QQ==","data":"Qg=="})", R"({"data":"QQ==","data":""})", "Qg=="},
      {"empty", R"({"data":""})", R"({"data":""})", ""},
      {"the last is a number", R"({"data":"QQ==","data":1})", std::nullopt, ""},
      {"an escape in the value", R"({"data":"QQ\/="})", std::nullopt, ""},
      {"an escape in a key", R"({"d\u0061ta":"QQ=="})", std::nullopt, ""},
      {"a control character", "{\"data\":\"Q\nQ==\"}", std::nullopt, ""},
      {"missing", R"({"name":"a"})", std::nullopt, ""},
      {"no members", "{}", std::nullopt, ""},
      {"an array", R"(["data","QQ=="])", std::nullopt, ""},
      {"more after the object", R"({"data":"QQ=="} x)", std::nullopt, ""},
      {"unterminated", R"({"data":"QQ==)", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto split = splitStringMember(c.text, "data");
    ASSERT_EQ(split.has_value(), c.rest.has_value()) << c.name;
    if (!split) continue;
    EXPECT_EQ(split->rest, *c.rest) << c.name;
    EXPECT_EQ(split->value, c.value) << c.name;
  }
}

}  // namespace
}  // namespace vd
