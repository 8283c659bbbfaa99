/*
 * Has the opener start a small shell script as its handler, then compares the argument count and
 * first argument the script recorded with the link that was passed in.
 */
#include "common/Files.h"
#include "platform/UrlOpener.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace vd::platform {
namespace {

// The link reaches the handler as one argument, byte for byte: no shell takes it apart.
TEST(XdgUrlOpener, PassesTheLinkAsOneArgument) {
  test::TempHome dir;
  auto recorder = dir.path() / "recorder";
  auto out = dir.path() / "argv";
  // The record is written under another name and then renamed, so the poll below finds either no
  // file or the whole of it, not a half-written one.
  ASSERT_TRUE(writeFileAtomically(recorder, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + out.string() + ".part\"\n"
                                            "mv \"" + out.string() + ".part\" \"" + out.string() + "\"\n"));
  ASSERT_EQ(chmod(recorder.c_str(), 0755), 0);

  const std::string link = "http://127.0.0.1:3911/pane.html?a=1&b=$(id);echo `id` 'q' \"z\" *";
  XdgUrlOpener opener(recorder.string());
  ASSERT_TRUE(opener.open(link));
  std::optional<std::string> seen;
  vd::test::eventually([&] { return bool(seen = readFile(out)); }, std::chrono::milliseconds(10));
  EXPECT_EQ(seen, "1\n" + link + "\n");

  EXPECT_FALSE(XdgUrlOpener((dir.path() / "missing").string()).open(link));
}

}  // namespace
}  // namespace vd::platform
