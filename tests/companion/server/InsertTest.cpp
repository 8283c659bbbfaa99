/*
 * Drives a placing from its JSON body to the macros run in PowerPoint and the calls made on the
 * drawing layer. A successful placing with close set suspends the layer, runs the insert, fills
 * gradients through a template when shapes ask for it, then unhides and closes; a failed one shows
 * the layer again. Layer calls arrive through the main queue, so tests run it before checking
 * them. The parser of the insert reply is also tested alone, without the fixture.
 */
#include "common/Base64.h"
#include "common/Json.h"
#include "companion/Settings.h"
#include "companion/layer/Overlay.h"
#include "companion/server/Server.h"
#include "tests/companion/server/ServerFixture.h"
#include "tests/support/LoopbackClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <semaphore>

namespace vd::companion {
namespace {

using test::Reply;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Two drawn parts; the first with a linear gradient.
const std::string kPath =
    "S #112233 2 #FF0000 G L 0 0 100 0 2 #000000 0 1 #FFFFFF 1 1 M 0 0 L 100 0 L 100 100 Z;S #445566 1 none M 5 5 L 6 6";

class Insert : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    powerPointRuns();
  }

  Json place(const Json& body) {
    return offMain([&] { return server->insert(body); });
  }
  std::vector<test::FakePowerPoint::Call> callsOf(const std::string& macro) {
    std::vector<test::FakePowerPoint::Call> found;
    for (const auto& c : ppt->calls())
      if (c.macro == macro) found.push_back(c);
    return found;
  }
};

TEST_F(Insert, PlacesWithAGradientTemplateAndClosesTheLayer) {
  // After the count, a line holds k, name, id, left, top, width, height, rotation and the flags
  // fh, fv and need. The first shape has need set to 1 and so goes to the template fill; the
  // second, with 0, does not.
  ppt->answer("Qiv_Insert",
              "OK|2\n0\tFreeform 1\t12\t10\t20\t100\t100\t0\t0\t0\t1\n1\tFreeform 2\tabc\t1\t2\t3\t4\t90\tyes\t\t0");
  Json answer = place({{"path", kPath}, {"width", 2}, {"close", true}, {"slide", "Slide ٣4²"}});
  EXPECT_EQ(answer, Json::parse(R"({"ok":true,"msg":"Placed on the slide as a PowerPoint freeform.","shapes":[
      {"k":0,"name":"Freeform 1","id":12,"l":10,"t":20,"w":100,"h":100,"rot":0,"fh":false,"fv":false},
      {"k":1,"name":"Freeform 2","id":"abc","l":1,"t":2,"w":3,"h":4,"rot":90,"fh":true,"fv":false}]})"));

  auto inserted = callsOf("Qiv_Insert");
  ASSERT_EQ(inserted.size(), 1u);
  // Of "Slide ٣4²" the decimal digits remain: the Arabic-Indic three becomes 3, the 4 stays and
  // the superscript two is dropped, giving 34.
  EXPECT_THAT(*inserted[0].args, ElementsAre(kPath, "#1F1F1F", "2", "none", "", "34"));
  auto filled = callsOf("Qiv_TemplateFill");
  ASSERT_EQ(filled.size(), 1u);
  ASSERT_EQ(filled[0].args->size(), 2u);
  const std::string& zip64 = (*filled[0].args)[0];
  EXPECT_EQ(zip64.find('\n'), std::string::npos);
  auto zip = base64Decode(zip64);
  ASSERT_TRUE(zip);
  // The template is a zip sent as base64 on a single line; these four bytes open a zip's local
  // file header.
  EXPECT_EQ(zip->substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ((*filled[0].args)[1], "12\tk0\t#112233:2:1");
  EXPECT_EQ(ppt->macros().back(), "Qiv_Unhide");
  EXPECT_EQ(ppt->calls().back().timeout, 15);
  mainQueue->runPending();
  EXPECT_THAT(layer->calls(), ElementsAre("suspend 1", "close activate=1"));
  auto log = logged();
  EXPECT_THAT(log, Contains("Gradient template applied to 1 shape(s)."));
  EXPECT_THAT(log, Contains("Placed 2 path(s) on the slide."));
}

TEST_F(Insert, AFailedPlacingShowsTheLayerAgainAndDoesNothingMore) {
  ppt->answer("Qiv_Insert", "ERR|The slide is locked.");
  // The number 1 asks for closing just as true does, so the layer is suspended first and must come
  // back when the insert fails.
  EXPECT_EQ(place({{"path", kPath}, {"close", 1}}), Json({{"ok", false}, {"msg", "The slide is locked."}}));
  EXPECT_THAT(ppt->macros(), ElementsAre("Qiv_Version", "Qiv_Panel", "Qiv_Insert"));
  mainQueue->runPending();
  EXPECT_THAT(layer->calls(), ElementsAre("suspend 1", "suspend 0"));
  EXPECT_THAT(logged(), Contains("Place FAILED: The slide is locked."));
}

TEST_F(Insert, OnlyTrueOrOneClosesTheLayer) {
  ppt->answer("Qiv_Insert", "OK");
  for (Json close : {Json("true"), Json(2), Json(false), Json(0), Json(nullptr)}) {
    EXPECT_EQ(place({{"path", "M 0 0"}, {"close", close}}),
              Json({{"ok", true}, {"msg", "Placed on the slide as a PowerPoint freeform."}, {"shapes", Json::array()}}));
  }
  mainQueue->runPending();
  EXPECT_THAT(layer->calls(), IsEmpty());
  EXPECT_THAT(logged(), Contains("Placed 0 path(s) on the slide."));
  EXPECT_EQ(ppt->count("Qiv_TemplateFill"), 0u);
}

TEST_F(Insert, NothingToPlaceRunsNothing) {
  for (Json body : {Json::object(), Json({{"path", ""}}), Json({{"path", nullptr}})})
    EXPECT_EQ(place(body), Json({{"ok", false}, {"msg", "Nothing to place."}}));
  EXPECT_EQ(ppt->count("Qiv_Insert"), 0u);
}

TEST_F(Insert, AGroupSharesItsFirstGradientAndAFailedFillIsNoted) {
  const std::string path =
      "K g1 G R 50 50 100 50 2 #FF0000 0 1 #00FF00 1 1 M 0 0 L 9 9;K g1 M 1 1 L 8 8;K g2 M 2 2 L 3 3";
  ppt->answer("Qiv_Insert",
              "OK|3\n0\tA\t1\t0\t0\t100\t100\t0\t0\t0\t1\n1\tB\t2\t10\t10\t50\t50\t0\t0\t0\ttrue\n"
              "2\tC\t3\t0\t0\t5\t5\t0\t0\t0\t1\nx\tD\t4\t0\t0\t5\t5\t0\t0\t0\t1");
  ppt->answer("Qiv_TemplateFill", "ERR|No template slide.");
  Json answer = place({{"path", path}, {"stroke", "none"}});
  EXPECT_EQ(answer["msg"], "Placed on the slide as a PowerPoint freeform. (The gradient could not be finished: "
                           "No template slide.)");
  EXPECT_EQ(answer["shapes"][3]["k"], -1);
  auto filled = callsOf("Qiv_TemplateFill");
  ASSERT_EQ(filled.size(), 1u);
  // B has no gradient of its own but shares the one of g1, so it is filled along with A. C asks
  // for a fill, yet g2 has no gradient, and the line whose k is "x" reads as -1 and matches no
  // part.
  EXPECT_EQ((*filled[0].args)[1], "1\tk0\tnone\n2\tk1\tnone");
  EXPECT_THAT(logged(), Contains("Gradient template FAILED: No template slide."));
}

TEST_F(Insert, ALayerOpenedWhilePlacingStaysOpen) {
  // The user starts another drawing while PowerPoint places the first one.
  ppt->answer("Qiv_Insert", Reply::text("OK").holding([&] { ++layer->opening; }));
  EXPECT_EQ(place({{"path", "M 0 0"}, {"close", true}})["ok"], true);
  mainQueue->runPending();
  EXPECT_THAT(layer->calls(), ElementsAre("suspend 1"));
}

TEST_F(Insert, TwoPlacingsRunOneAfterTheOther) {
  std::binary_semaphore inPowerPoint(0), release(0);
  ppt->answer("Qiv_Insert", {Reply::text("OK").holding([&] {
                               inPowerPoint.release();
                               release.acquire();
                             }),
                             Reply::text("OK")});
  const Json body = {{"path", "M 0 0"}, {"close", true}};
  auto first = std::async(std::launch::async, [&] { return server->insert(body); });
  // The main queue has to be pumped while waiting, since the placing hands its layer work to it;
  // the second semaphore then holds the first insert inside PowerPoint.
  ASSERT_TRUE(mainQueue->pumpUntil([&] { return inPowerPoint.try_acquire(); }));
  auto second = std::async(std::launch::async, [&] { return server->insert(body); });
  // The second placing must not hide the layer while the first is still placing.
  EXPECT_FALSE(mainQueue->pumpUntil([&] { return layer->calls().size() > 1; }, std::chrono::milliseconds(300)));
  release.release();
  ASSERT_TRUE(mainQueue->pumpUntil([&] {
    return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  EXPECT_EQ(first.get()["ok"], true);
  EXPECT_EQ(second.get()["ok"], true);
  mainQueue->runPending();
  EXPECT_THAT(layer->calls(), ElementsAre("suspend 1", "close activate=1", "suspend 1", "close activate=1"));
}

TEST(PlacedReply, ReadsCountsAndBothLineForms) {
  auto [none, noShapes] = Server::placed("OK");
  EXPECT_EQ(none, 0);
  EXPECT_THAT(noShapes, IsEmpty());

  // Three non-empty lines follow the count, yet two shapes come out, because five fields are too
  // few for one. Short has the form without id, rotation and flags, and its seventh field is
  // ignored. The k of Big overflows and becomes -1, while its long id does no harm.
  auto [count, shapes] = Server::placed(
      "OK|many\r\n"
      "3\tShort\t1,5\t2\t3\t4\textra\n"
      "99999999999999999999\tBig\t123456789012345678901234\t1\t2\t3\t4\t5\t1\tno\tyes\tmore\n"
      "1\ttoo\tfew\t1\t2\n\n");
  EXPECT_EQ(count, 3) << "an unreadable count is the number of lines after it";
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].k, 3);
  EXPECT_EQ(shapes[0].id, "");
  EXPECT_EQ(shapes[0].left, 1.5);
  EXPECT_EQ(shapes[0].height, 4);
  EXPECT_FALSE(shapes[0].need);
  EXPECT_EQ(shapes[1].k, -1);
  EXPECT_EQ(shapes[1].rot, 5);
  EXPECT_TRUE(shapes[1].fh);
  EXPECT_FALSE(shapes[1].fv);
  EXPECT_TRUE(shapes[1].need);

  // A count too large for an integer is treated like an unreadable one, so the single line gives
  // 1. A readable count stands even with no lines after it.
  EXPECT_EQ(Server::placed("OK|99999999999999999999\na\tb\tc\td\te\tf").first, 1);
  EXPECT_EQ(Server::placed("OK| 7 \n").first, 7);
}

TEST_F(Insert, IdsBeyondSixtyFourBitsStayText) {
  // The two ids are 2^64 and 2^64 - 1: the larger does not fit an unsigned 64-bit number and stays
  // text rather than losing digits.
  ppt->answer("Qiv_Insert", "OK|1\n0\tA\t18446744073709551616\t0\t0\t1\t1\t0\t0\t0\t0\n0\tB\t18446744073709551615\t0\t0\t1\t1\t0\t0\t0\t0");
  Json answer = place({{"path", "M 0 0"}});
  EXPECT_EQ(answer["shapes"][0]["id"], "18446744073709551616");
  EXPECT_EQ(answer["shapes"][1]["id"], 18446744073709551615u);
}

TEST_F(Insert, TheSlideKeepsDecimalDigitsOnly) {
  ppt->answer("Qiv_Insert", "OK");
  struct Case {
    Json slide;
    const char* sent;
  } cases[] = {{"x²", ""}, {"1e+20", "120"}, {"१२", "12"}, {3, "3"}, {"½7", "7"}, {"", ""}};
  // Digits are picked out of the text and not read as a number, which is why "1e+20" sends 120.
  for (const auto& c : cases) place({{"path", "M 0 0"}, {"slide", c.slide}});
  auto inserted = callsOf("Qiv_Insert");
  ASSERT_EQ(inserted.size(), std::size(cases));
  for (size_t i = 0; i < inserted.size(); ++i) EXPECT_EQ(inserted[i].args->back(), cases[i].sent) << cases[i].slide;
}

}  // namespace
}  // namespace vd::companion
