/*
 * Downloads model packs from a local HTTP server into a temporary models folder and checks the
 * ticket's result, the files on disk, the requests the server saw and the log. A typical test
 * tells the server how to answer, writes a catalogue that points at it, then starts the download
 * and waits on its ticket. An interrupted transfer leaves a hidden resume record beside the
 * target, and a later download continues from it or starts afresh. The bundled files are copied
 * from the catalogue folder, and model.json is absent until the listed files are complete.
 */
#include "common/Clock.h"
#include "common/Files.h"
#include "document/services/models/Packs.h"
#include "tests/services/ServicesFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Patience.h"

#include <cctype>


namespace vd::files::test {
namespace {

namespace fs = std::filesystem;
using vd::test::HttpCase;
using vd::test::HttpTestServer;

// The pattern repeats every 251 bytes, so bytes joined at a wrong offset change the content unless
// the shift is a multiple of 251. With seed 'a' (97) it starts 97, 104, 111, and at i = 36 it
// gives 98, since 252 % 251 is 1.
std::string bytesOf(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 7 % 251);
  return s;
}

class Packs : public ServicesTest {
 protected:
  // The size and digest are taken from `body`, so the entry is right by default and a test that
  // wants a bad one overwrites a single field.
  Json file(const std::string& name, const std::string& path, const std::string& body) {
    return {{"name", name}, {"url", server_.url(path)}, {"bytes", body.size()}, {"sha256", vd::test::sha256Hex(body)}};
  }
  // A catalogue with the one pack "upscale" in the folder "up".
  void catalogue(Json files, Json bundled = Json::array({"model.json", "notes.txt"})) {
    Json pack = {{"dir", "up"}, {"label", "Upscaler"}, {"maker", "Maker"}, {"licence", "BSD"}, {"files", files},
                 {"bundled", bundled}};
    // Replaces the whole catalogue, so "draw" is unknown in these tests. The two bundled files are
    // written next to it, under the pack's own folder name.
    catalog_.write("catalog.json", dumpJson({{"packs", {{"upscale", pack}}}}));
    catalog_.write("up/model.json", "{\"files\":[]}");
    catalog_.write("up/notes.txt", "notes");
  }
  Json download() {
    std::string t = Dialogs::shared().ticket();
    // Qualified because the fixture is itself called Packs and would hide the class under test.
    files::Packs::get("upscale", t);
    return finished(t);
  }
  fs::path folder() const { return models_.path() / "up"; }
  // Hidden files are listed too, so a leftover partial file or resume record shows up. A missing
  // folder gives an empty list through `ec` instead of an exception, and sorting is needed because
  // directory order is unspecified.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder(), ec)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  HttpTestServer server_;
};

TEST_F(Packs, StopKeepsWhatCameAndTheNextDownloadResumesWithARange) {
  const std::string a = bytesOf(3000, 'a'), b = bytesOf(10000, 'b');
  server_.serve("/a", {200, a});
  // The third value is the validator: the resumed request must send it back as If-Range.
  HttpCase stalling{200, b, "\"v1\""};
  stalling.ranges = true;
  // a.bin arrives whole (3000 bytes) and b.bin stops after 4000, so the progress settles at 7000
  // of 13000 bytes, about 0.54.
  stalling.stallAfter = 4000;
  server_.serve("/b", stalling);
  catalogue(Json::array({file("a.bin", "/a", a), file("b.bin", "/b", b)}), Json::array({"model.json", "notes.txt"}));
  // A model.json from an earlier install has to disappear while the pack is incomplete; the check
  // during the download looks for that.
  models_.write("up/model.json", "old");

  std::string t = Dialogs::shared().ticket();
  files::Packs::get("upscale", t);
  ASSERT_TRUE(server_.waitStalled());
  // While it runs: progress over the whole pack, the stage, no model.json, and no second download.
  Json running;
  // The server may have sent its 4000 bytes before the client has counted them, so the progress is
  // polled up to the expected value before it is compared exactly.
  vd::test::eventually([&] {
    running = pending(t);
    return running.value("p", 0.0) >= 7000.0 / 13000;
  }, std::chrono::milliseconds(10));
  EXPECT_DOUBLE_EQ(running["p"].get<double>(), 7000.0 / 13000);
  EXPECT_EQ(running["s"], "Downloading Upscaler from Maker\u2026");
  EXPECT_FALSE(fs::exists(folder() / "model.json"));
  EXPECT_EQ(files::Packs::running(), "upscale");
  EXPECT_EQ(files::Packs::offer("upscale")->at("running"), true);
  std::string second = Dialogs::shared().ticket();
  // "draw" is not in this catalogue, yet the answer is about the running download: that check
  // comes before the pack is looked up.
  files::Packs::get("draw", second);
  EXPECT_EQ(Dialogs::shared().result(second)["msg"], "A model is already downloading.");

  files::Packs::stop();
  EXPECT_EQ(finished(t)["msg"], "Stopped. Download again to carry on where it left off.");
  // The record survives the stop, and a.bin, already complete, stays under its final name.
  EXPECT_TRUE(fs::exists(folder() / ".b.bin.resume"));
  EXPECT_EQ(readFile(folder() / "a.bin"), a);
  EXPECT_FALSE(files::Packs::running());

  // Turns the stall off but keeps the body and validator, so the server can honour the range. The
  // new answer is in place before the held one is released.
  stalling.stallAfter = -1;
  server_.serve("/b", stalling);
  server_.release();
  Json done = download();
  EXPECT_EQ(done, Json({{"ok", true}, {"done", true}}));
  EXPECT_EQ(readFile(folder() / "b.bin"), b);
  EXPECT_EQ(readFile(folder() / "model.json"), "{\"files\":[]}");
  // Neither .b.bin.resume nor a partial file may remain once the pack is complete.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "b.bin", "model.json", "notes.txt"}));
  auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 3u);  // a once, b twice
  EXPECT_EQ(seen[2].path, "/b");
  // The first 4000 bytes were kept, so the request starts at byte 4000. Three requests in total
  // also show that a.bin was not fetched a second time.
  EXPECT_EQ(seen[2].range, "bytes=4000-");
  EXPECT_EQ(seen[2].ifRange, "\"v1\"");
  // 13000 bytes are logged as 1 MB, the smallest size that Packs::mb() gives.
  EXPECT_NE(logText().find("Upscaler downloaded from its makers (1 MB)"), std::string::npos);
}

TEST_F(Packs, FailuresKeepNothing) {
  const std::string body = bytesOf(5000, 'x');
  struct Case {
    std::string name;
    HttpCase answer;
    std::string url;  // instead of the server's address
    std::string sha;  // instead of the right digest
    std::string msg;
  };
  // Answers 206 although a fresh request asks for no range; taking it would store a piece as the
  // whole file.
  HttpCase partial{200, body};
  partial.partialAlways = true;
  // Sends 10000 bytes where the catalogue lists 5000. Chunked transfer announces no length, so the
  // excess shows up only as the bytes arrive.
  HttpCase endless{200, body + body};
  endless.chunked = true;
  HttpCase redirect{302, ""};
  // The address a redirect leads to is held to the same rule as a listed one: a scheme other than
  // the web's is refused.
  redirect.location = "file:///etc/passwd";
  const std::string mismatch = "x.bin did not match the maker's file, so it was not kept. Please download again.";
  const Case cases[] = {
      {"missing", {404, "no"}, "", "", "x.bin: the maker's site answered 404. Please try again later."},
      {"range to a fresh request", partial, "", "", "x.bin: the maker's site answered 206. Please try again later."},
      {"longer than listed", endless, "", "", mismatch},
      {"wrong digest", {200, body}, "", std::string(64, 'a'), mismatch},
      {"redirect to a file", redirect, "", "", "Bad address for x.bin."},
      {"not an address", {}, "no address", "", "Bad address for x.bin."},
      {"another scheme", {}, "ftp://127.0.0.1/x", "", "Bad address for x.bin."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.serve("/x", c.answer);
    Json entry = file("x.bin", "/x", body);
    if (!c.url.empty()) entry["url"] = c.url;
    if (!c.sha.empty()) entry["sha256"] = c.sha;
    catalogue(Json::array({entry}));
    Json r = download();
    EXPECT_EQ(r, Json({{"ok", false}, {"done", true}, {"msg", c.msg}}));
    // No partial bytes, resume record or bundled file may be left, unlike after a stop or a stall,
    // where the bytes so far are worth keeping.
    EXPECT_TRUE(names().empty()) << names().size();
    EXPECT_NE(logText().find("model download (upscale): " + c.msg), std::string::npos);
  }
}

TEST_F(Packs, DigestsMatchInEitherCase) {
  const std::string body = bytesOf(2000, 'd');
  server_.serve("/d", {200, body});
  const std::string lower = vd::test::sha256Hex(body);
  std::string upper = lower, mixed = lower;
  for (size_t i = 0; i < lower.size(); ++i) {
    // toupper() is defined for unsigned char values, hence the cast before the call.
    upper[i] = char(std::toupper(static_cast<unsigned char>(lower[i])));
    // Raises the letters at odd positions: "ab3f" becomes "aB3F".
    if (i % 2) mixed[i] = upper[i];
  }
  for (const std::string& sha : {lower, upper, mixed}) {
    SCOPED_TRACE(sha);
    // Without this the file from the previous round would count as present, and its digest would
    // not be tested through a download.
    fs::remove_all(folder());
    Json entry = file("d.bin", "/d", body);
    entry["sha256"] = sha;
    catalogue(Json::array({entry}));
    EXPECT_EQ(download(), Json({{"ok", true}, {"done", true}}));
    EXPECT_EQ(readFile(folder() / "d.bin"), body);
  }
}

TEST_F(Packs, AStallEndsOnTheClockAndKeepsResumeData) {
  auto clock = std::make_shared<ManualClock>();
  // The stall limit is measured on this clock, so the test can pass a minute without waiting for
  // it.
  Clock::install(clock);
  const std::string body = bytesOf(5000, 's');
  HttpCase stalling{200, body, "\"e\""};
  stalling.stallAfter = 1000;
  server_.serve("/s", stalling);
  catalogue(Json::array({file("s.bin", "/s", body)}));
  std::string t = Dialogs::shared().ticket();
  files::Packs::get("upscale", t);
  ASSERT_TRUE(server_.waitStalled());
  // Let the transfer see its bytes at the present time before the clock jumps.
  vd::test::eventually([&] { return pending(t).value("p", 0.0) >= 0.2; }, std::chrono::milliseconds(10));
  // One second past the minute that the message speaks of.
  clock->advance(secs(61));
  // finished() measures its own limit on the steady clock, so it works while the installed clock
  // stands still.
  EXPECT_EQ(finished(t)["msg"],
            "The download stopped: The maker's site sent nothing for a minute. Download again to carry on.");
  auto record = parseJsonObject(readFile(folder() / ".s.bin.resume").value_or(""));
  ASSERT_TRUE(record);
  // The offset equals the bytes that arrived before the stall. The validator is stored with its
  // quotes, ready to be sent back as it came.
  EXPECT_EQ((*record)["offset"], 1000);
  EXPECT_EQ((*record)["validator"], "\"e\"");
  EXPECT_FALSE(fs::exists(folder() / "model.json"));
  server_.release();
  Clock::install(nullptr);
}

TEST_F(Packs, AResumeThatCannotContinueStartsAfresh) {
  const std::string body = bytesOf(4000, 'r');
  struct Case {
    std::string name;
    std::string record;
    bool partialFile;
    bool ranges;
    std::string expectRange;
  };
  const std::string url = server_.url("/r");
  // In the first case the range is asked for, but the server answers with the whole file, so the
  // 1000 old bytes must be dropped, not appended to. In the others the record cannot be used, and
  // the request carries no range at all.
  const Case cases[] = {
      {"answered with the whole file", "{\"url\":\"" + url + "\",\"offset\":1000,\"validator\":\"\"}", true, false, "bytes=1000-"},
      {"record for another address", "{\"url\":\"http://127.0.0.1:1/other\",\"offset\":1000}", true, true, ""},
      {"unreadable record", "not json", true, true, ""},
      {"partial bytes gone", "{\"url\":\"" + url + "\",\"offset\":1000}", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpCase answer{200, body};
    answer.ranges = c.ranges;
    server_.serve("/r", answer);
    catalogue(Json::array({file("r.bin", "/r", body)}));
    // Clears r.bin from the previous case, which would otherwise be taken as already present, and
    // any leftovers, before this case's own are written.
    fs::remove_all(folder());
    models_.write("up/.r.bin.resume", c.record);
    if (c.partialFile) models_.write("up/.r.bin.partial", bytesOf(1000, 'z'));  // not the served bytes
    // The server's list grows over the whole loop. Exactly one more entry means that the download
    // recovered within a single request.
    size_t before = server_.seen().size();
    EXPECT_EQ(download()["ok"], true);
    EXPECT_EQ(readFile(folder() / "r.bin"), body);
    ASSERT_EQ(server_.seen().size(), before + 1);
    EXPECT_EQ(server_.seen().back().range, c.expectRange);
  }
}

TEST_F(Packs, CataloguesThatNameUnsafePlacesOrBadValuesOfferNothing) {
  const std::string good = vd::test::sha256Hex("x");
  // Builds a valid catalogue with one thing changed: the key "file" is merged into the single file
  // entry, while another key replaces that field of the pack. So {"file": {"name": ""}} spoils the
  // name and leaves url, bytes and digest right.
  auto with = [&](Json change) {
    Json f = {{"name", "m.bin"}, {"url", "http://127.0.0.1/m"}, {"bytes", 1}, {"sha256", good}};
    Json pack = {{"dir", "up"}, {"label", "L"}, {"maker", "M"}, {"licence", "BSD"}, {"files", Json::array({f})}};
    for (auto& [path, value] : change.items()) {
      if (path == "file") pack["files"][0].update(value);
      else pack[path] = value;
    }
    return dumpJson({{"packs", {{"upscale", pack}}}});
  };
  // The size beyond 64 bits is written as raw text because no C++ integer literal can hold it. In
  // the overflow case each size is valid alone, but INT64_MAX + 1 does not fit the total.
  const std::pair<const char*, std::string> refused[] = {
      {"dir up the tree", with({{"dir", ".."}})},
      {"dir with a slash", with({{"dir", "a/b"}})},
      {"empty file name", with({{"file", {{"name", ""}}}})},
      {"file name up the tree", with({{"file", {{"name", "../../evil"}}}})},
      {"bundled name with a slash", with({{"bundled", {"model.json", "../x"}}})},
      {"short digest", with({{"file", {{"sha256", "abc"}}}})},
      {"negative size", with({{"file", {{"bytes", -5}}}})},
      {"huge size", with({{"file", {{"bytes", 1e300}}}})},
      {"size beyond 64 bits", R"({"packs":{"upscale":{"dir":"up","label":"L","maker":"M","licence":"B","files":[{"name":"m","url":"http://h/","bytes":99999999999999999999,"sha256":")" + good + "\"}]}}}"},
      {"sizes that overflow together", with({{"files", Json::array({{{"name", "a"}, {"url", "http://h/"}, {"bytes", INT64_MAX}, {"sha256", good}},
                                                                 {{"name", "b"}, {"url", "http://h/"}, {"bytes", 1}, {"sha256", good}}})}})},
      {"no licence", R"({"packs":{"upscale":{"dir":"up","label":"L","maker":"M","files":[]}}})"},
  };
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    catalog_.write("catalog.json", text);
    EXPECT_FALSE(files::Packs::offer("upscale"));
    EXPECT_EQ(download()["msg"], "Update Velk Mendo to 1.20 or later - it lists where this model comes from.");
  }
  // None of the refused catalogues may have created a folder, inside or by way of an odd name.
  EXPECT_TRUE(fs::is_empty(models_.path()));

  // An unknown key and a size of 0 are accepted. So is the address "u": an offer does not judge
  // addresses, the download does.
  catalog_.write("catalog.json", with({{"extra", 1}, {"files", Json::array({{{"name", "z"}, {"url", "u"}, {"bytes", 0}, {"sha256", good}}})}}));
  EXPECT_EQ(*files::Packs::offer("upscale"),
            Json({{"pack", "upscale"}, {"bytes", 0}, {"label", "L"}, {"maker", "M"}, {"licence", "BSD"}, {"running", false}}));
  EXPECT_FALSE(files::Packs::offer("draw"));
}

// The file on disk has the listed size and digest, so no request is made, but the bundled
// model.json is still copied.
TEST_F(Packs, PresentFilesAreNotFetchedAgain) {
  const std::string body = bytesOf(2000, 'p');
  catalogue(Json::array({file("p.bin", "/p", body)}), Json::array({"model.json"}));
  models_.write("up/p.bin", body);
  EXPECT_EQ(download()["ok"], true);
  EXPECT_TRUE(server_.seen().empty());
  EXPECT_EQ(readFile(folder() / "model.json"), "{\"files\":[]}");
}

TEST(PacksText, Sizes) {
  // Megabytes are cut off, not rounded, and never fall below 1: 999999999 gives 999 MB and 0 gives
  // 1 MB. From 1000000000 on, gigabytes with one decimal are used.
  const std::pair<int64_t, const char*> cases[] = {
      {999999999, "999 MB"}, {1000000000, "1.0 GB"}, {2345678901, "2.3 GB"}, {0, "1 MB"}, {1500000, "1 MB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(files::Packs::mb(bytes), text) << bytes;
}

}  // namespace
}  // namespace vd::files::test
