#include "common/Resources.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vd {
namespace {

namespace fs = std::filesystem;

TEST(Resources, LieBesideTheProgramsFolder) {
  struct Case { const char* program; const char* folder; };
  const Case cases[] = {
      {"/usr/local/bin/velkdravo", "/usr/local/share/velkdravo"},
      {"/home/ann/src/vd/build/bin/velkdravo.files", "/home/ann/src/vd/build/share/velkdravo"},
      {"/opt/vd/bin/../bin/velkdravo", "/opt/vd/share/velkdravo"},
  };
  for (const auto& c : cases) EXPECT_EQ(resourcesFolder(c.program), fs::path(c.folder)) << c.program;
  // This test program runs from the build's bin/, where the build copies the resources beside it.
  EXPECT_TRUE(fs::equivalent(resourcesFolder(), fs::path(VD_BINARY_DIR) / "share" / "velkdravo"));
}

TEST(Resources, BundleFindsOnlyFilesThatExist) {
  test::TempFolder folder;
  folder.write("Qivdra.scpt", "helper");
  fs::create_directory(folder.path() / "web");
  const Bundle bundle{folder.path()};
  EXPECT_EQ(bundle.resource("Qivdra.scpt"), folder.path() / "Qivdra.scpt");
  EXPECT_EQ(bundle.resource("missing.scpt"), std::nullopt);
  EXPECT_EQ(bundle.resource("web"), std::nullopt);
  EXPECT_EQ(Bundle{folder.path() / "absent"}.resource("Qivdra.scpt"), std::nullopt);
}

}  // namespace
}  // namespace vd
