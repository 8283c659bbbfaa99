#include "common/ResolvedPath.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

namespace fs = std::filesystem;

// dir/link points to dir/real/sub; dir/A.svg and dir/real/A.svg both exist, so a path that is only
// normalised as text opens the wrong one of them.
TEST(ResolvedPath, NamesTheFileTheSystemOpens) {
  test::TempFolder temp;
  const fs::path dir = fs::canonical(temp.path()) / "dir";
  temp.write("dir/A.svg", "<svg id='dir'/>");
  temp.write("dir/real/A.svg", "<svg id='real'/>");
  temp.write("dir/real/sub/B.svg", "<svg/>");
  fs::create_directory_symlink(dir / "real/sub", dir / "link");
  fs::create_symlink(dir / "real/A.svg", dir / "alias.svg");

  struct Case {
    const char* name;
    fs::path path;
    fs::path cwd;
    fs::path want;
  };
  const Case cases[] = {
      {"a link, then ..", dir / "link/../A.svg", "/", dir / "real/A.svg"},
      {"a link to the file", dir / "alias.svg", "/", dir / "real/A.svg"},
      {"plain", dir / "A.svg", "/", dir / "A.svg"},
      {"relative, through the link", "link/B.svg", dir, dir / "real/sub/B.svg"},
      {"relative with ..", "../link/./../A.svg", dir / "real", dir / "real/A.svg"},
      {"a missing file behind the link", dir / "link/../New.svg", "/", dir / "real/New.svg"},
      {"a missing folder keeps its ..", dir / "gone/../A.svg", "/", dir / "gone/../A.svg"},
      {"missing, relative", "new/Logo.svg", dir / "link", dir / "real/sub/new/Logo.svg"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolvedPath(c.path, c.cwd), c.want) << c.name;
}

}  // namespace
}  // namespace vd
