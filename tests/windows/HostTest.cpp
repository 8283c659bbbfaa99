// The GTK host on an X server of the test's own: web windows and their pages, alerts, screens,
// read back from the X server.
#include "common/MainQueue.h"
#include "common/Text.h"
#include "platform/Services.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/gtk/GtkHost.h"
#include "platform/ui/gtk/GtkParts.h"
#include "tests/support/TempFolder.h"
#include "tests/windows/GtkMenuBar.h"
#include "tests/windows/Pump.h"
#include "tests/windows/XServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace vd {
namespace {

using test::XServer;

// Fixture for the tests below. The X server and GTK host are shared by the whole process, while
// `folder` is fresh for each test. Windows are looked up by title on that one server, so each test
// gives its windows titles of their own.
class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no window tests";
    std::string why;
    ASSERT_TRUE(XServer::startHost(&why)) << why;
    // Works on a copy of the installed services and swaps only `screens`, so the rest stay as they
    // were. The GTK screens need a display, hence the order after startHost().
    auto services = platform::services();
    services.screens = platform::gtkScreens();
    platform::installServices(services);
    // Installed for each test, though the host starts only once: pumpUntil() runs the GLib main
    // context, and tasks queued from the host's callbacks are served there.
    MainQueue::install(std::make_shared<GLibMainQueue>());
    host = platform::UIHost::current();
    ASSERT_TRUE(host->hasDisplay());
  }

  std::shared_ptr<platform::UIHost> host;
  test::TempFolder folder;
};

TEST_F(Host, PagePostsMessagesAndAnswersScripts) {
  folder.write("page.html", R"(<!doctype html><html><body><script>
    window.answer = 41;
    window.webkit.messageHandlers.vd.postMessage({n: NaN, inf: -Infinity, whole: 3, list: [1.5, "two", true, null, undefined],
                                                   nested: {s: "\u00e9"}});
  </script></body></html>)");
  auto window = host->createWebWindow({platform::WebWindowOptions::Kind::titled, "Host Page", {320, 240}, {}});
  std::optional<Json> body;
  // Added before load(), because the page posts its one message while its script is being parsed;
  // a handler added later could miss it.
  window->webView().addScriptMessageHandler("vd", [&](const Json& b) { body = b; });
  window->webView().load("file://" + (folder.path() / "page.html").string());
  window->present();
  ASSERT_TRUE(test::pumpUntil([&] { return body.has_value(); }));

  // Read field by field: NaN and Infinity stay numbers; undefined reads as null.
  ASSERT_TRUE((*body)["n"].is_number_float());
  // NaN is unequal even to itself, so only isnan() can check it; -Infinity compares normally on
  // the next line.
  EXPECT_TRUE(std::isnan((*body)["n"].get<double>()));
  EXPECT_EQ((*body)["inf"].get<double>(), -INFINITY);
  EXPECT_TRUE((*body)["whole"].is_number_integer());
  EXPECT_EQ((*body)["list"], Json::parse(R"([1.5, "two", true, null, null])"));
  EXPECT_EQ((*body)["nested"]["s"], "\u00e9");

  struct Case {
    const char* script;
    bool ok;
    Json value;
    const char* error;
  };
  // Covers a number (the page set 41, so 41 + 1 gives 42), an object and a thrown error. The
  // object literal stands in parentheses because a leading brace would be parsed as a block.
  for (const Case& c : {Case{"window.answer + 1", true, 42, ""}, Case{"({a: [1, 'b']})", true, Json::parse(R"({"a":[1,"b"]})"), ""},
                        Case{"throw new Error('boom')", false, nullptr, "boom"}}) {
    // A new optional for each case, so an answer left from the previous script cannot end the wait
    // early.
    std::optional<platform::ScriptAnswer> answer;
    window->webView().evaluate(c.script, [&](platform::ScriptAnswer a) { answer = std::move(a); });
    ASSERT_TRUE(test::pumpUntil([&] { return answer.has_value(); })) << c.script;
    EXPECT_EQ(answer->ok, c.ok) << c.script;
    // A failure is only searched for its message, which leaves room for text the engine puts
    // around "boom".
    if (c.ok) EXPECT_EQ(answer->value, c.value) << c.script;
    else EXPECT_NE(answer->error.find(c.error), std::string::npos) << answer->error;
  }
}

TEST_F(Host, PolicyAndFailedLoadsReachTheOwner) {
  folder.write("start.html", "<!doctype html><p>start</p>");
  auto window = host->createWebWindow({platform::WebWindowOptions::Kind::titled, "Host Policy", {320, 240}, {}});
  std::vector<std::string> asked;
  std::optional<std::string> failed;
  window->webView().setEvents({{},
                               [&](const std::string& url, const std::string&) { failed = url; },
                               [&](const platform::Navigation& n) {
                                 // Response decisions are left out of `asked`, so it lists only
                                 // what was asked before an answer came from the address.
                                 if (n.kind != platform::Navigation::Kind::response) asked.push_back(n.url);
                                 // The verdict rests on the URL alone: one containing "blocked" is
                                 // refused, the start page and the missing file are allowed.
                                 return n.url.find("blocked") == std::string::npos ? platform::NavigationPolicy::allow
                                                                                   : platform::NavigationPolicy::ignore;
                               }});
  const std::string start = "file://" + (folder.path() / "start.html").string();
  window->webView().load(start);
  // Waits for both signs, as the view's URL and the policy callback need not arrive in the same
  // turn of the loop.
  ASSERT_TRUE(test::pumpUntil([&] { return window->webView().url() == start && !asked.empty(); }));

  // Nothing has to listen at this address: the callback refuses the navigation, and being asked
  // about it is all the test waits for.
  window->webView().load("http://127.0.0.1:9/blocked");
  ASSERT_TRUE(test::pumpUntil([&] {
    return std::find(asked.begin(), asked.end(), "http://127.0.0.1:9/blocked") != asked.end();
  })) << "asked: " << join(asked, " ");

  const std::string missing = "file://" + (folder.path() / "missing.html").string();
  window->webView().load(missing);
  // `failed` has not been reset since the first load. Had the refused navigation been reported as
  // a failure by now, this wait would end at once and the comparison below would find the wrong
  // URL.
  ASSERT_TRUE(test::pumpUntil([&] { return failed.has_value(); }));
  EXPECT_EQ(*failed, missing);
}

TEST_F(Host, WindowTitleAndFrameReachTheXServer) {
  auto window = host->createWebWindow({platform::WebWindowOptions::Kind::titled, "Host Frame Window", {300, 200}, {}});
  // Bottom-left frame on a 1280 x 800 screen: 50 points up from the bottom edge.
  window->setFrame(Rect{100, 50, 300, 200});
  window->present();
  XServer* x = XServer::shared();
  std::vector<std::string> found;
  // The assignment inside the condition keeps the ids of the last search, so `found` holds the
  // window once the wait succeeds.
  ASSERT_TRUE(test::pumpUntil([&] { return !(found = x->windowsNamed("^Host Frame Window$")).empty(); }));
  std::optional<test::XWindowGeometry> g;
  ASSERT_TRUE(test::pumpUntil([&] {
    g = x->geometry(found.front());
    // X counts y downwards from the top, the frame upwards from the bottom: 800 - 50 - 200 puts
    // the window's top edge at 550. The wait repeats because a window may be listed before it has
    // its final place and size.
    return g && g->x == 100 && g->y == 800 - 50 - 200 && g->width == 300 && g->height == 200;
  })) << (g ? std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) + "x" +
                  std::to_string(g->height)
            : "no geometry");
  EXPECT_EQ(window->frame(), (Rect{100, 50, 300, 200}));

  // Unsaved changes show as a "*" before the title, which a later title keeps.
  window->setDocumentEdited(true);
  // Set while the edited mark is on, so the name read back must join the mark and the new title.
  // From here on the window is followed by its id, since its old title no longer finds it.
  window->setTitle("Host Frame Renamed");
  EXPECT_TRUE(test::pumpUntil([&] { return x->nameOf(found.front()) == "*Host Frame Renamed"; }))
      << x->nameOf(found.front());
  window->setDocumentEdited(false);
  EXPECT_TRUE(test::pumpUntil([&] { return x->nameOf(found.front()) == "Host Frame Renamed"; }))
      << x->nameOf(found.front());

  bool closed = false;
  window->setClosedHandler([&] { closed = true; });
  window->close();
  // Checked without pumping: the closed handler must have run before close() returns. The X
  // server's window may go later, so that check waits.
  EXPECT_TRUE(closed);
  EXPECT_TRUE(test::pumpUntil([&] { return x->windowsNamed("^Host Frame Renamed$").empty(); }));
}

TEST_F(Host, AnAlertIsTitledWithItsRequestsTitle) {
  auto window = host->createWebWindow({platform::WebWindowOptions::Kind::titled, "Host Alert Owner", {300, 200}, {}});
  window->present();
  std::optional<platform::AlertAnswer> answer;
  host->beginSheet(*window, {"Could not open a.svg.", "", {}, "Host Alert Title"}, [&](auto a) { answer = a; });
  XServer* x = XServer::shared();
  ASSERT_TRUE(test::pumpUntil([&] { return !x->windowsNamed("^Host Alert Title$").empty(); }));
  // The search above asks the X server; this one gets the GTK object in the same process, which is
  // needed to answer the alert without a click.
  GtkWindow* alert = test::toplevelTitled("Host Alert Title");
  ASSERT_TRUE(GTK_IS_DIALOG(alert));
  // Emits the dialog's response signal directly, so the answer is expected on the next line with
  // no pumping between.
  gtk_dialog_response(GTK_DIALOG(alert), 0);
  EXPECT_EQ(answer, 0);
  window->close();
}

TEST_F(Host, FileChooserFiltersMatchTypesInAnyCase) {
  GtkFileFilter* filter = platform::gtkhost::extensionFilter({"pdf", "jpeg", "SVG"});
  // A new GtkFileFilter carries a floating reference. Sinking it makes the test the owner, and the
  // unref at the end gives it back.
  g_object_ref_sink(filter);
  struct Case {
    const char* name;
    bool shown;
  };
  // The refused names mark the limits of a match: "report.pdfx" only begins with the extension,
  // and "pdf" has no dot before it.
  for (const Case& c : {Case{"report.pdf", true}, Case{"Report.Pdf", true}, Case{"SCAN.PDF", true},
                        Case{"photo.Jpeg", true}, Case{"logo.svg", true}, Case{"Logo.sVg", true},
                        Case{"report.pdfx", false}, Case{"notes.txt", false}, Case{"pdf", false}}) {
    GtkFileFilterInfo info{};
    // GTK reads only the fields that `contains` declares, so the filter is judged by the display
    // name alone.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = c.name;
    EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, c.shown) << c.name;
  }
  // The label shows the extensions in lower case, whatever case they were given in: "SVG" becomes
  // "*.svg".
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "*.pdf *.jpeg *.svg");
  g_object_unref(filter);
}

TEST_F(Host, ScreensAreTheXServersMonitorsInBottomLeftFrames) {
  auto screens = platform::services().screens;
  auto list = screens->list();
  ASSERT_EQ(list.size(), 1u);
  // With a single monitor, the bottom-left origin is the monitor's own corner, so no flip of y
  // shows here.
  EXPECT_EQ(list[0].frame, (Rect{0, 0, XServer::kWidth, XServer::kHeight}));
  EXPECT_EQ(list[0].backingScale, 1);
  ASSERT_TRUE(screens->main());
  EXPECT_EQ(screens->main()->frame, list[0].frame);
  auto pointer = screens->pointer();
  ASSERT_TRUE(pointer);
  // The pointer is tested as a rectangle of no size, which is inside the frame exactly where the
  // point is.
  EXPECT_TRUE(list[0].frame.contains(Rect{pointer->x, pointer->y, 0, 0}));
}

}  // namespace
}  // namespace vd
