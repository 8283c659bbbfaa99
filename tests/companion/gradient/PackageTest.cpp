/*
 * Builds presentation packages from template folders and swatches, then takes the bytes apart to
 * check which parts they hold, in what order and with what content. build returns either the bytes
 * or a Failure, and bytesOf and failureOf unpack the two cases. The small reader here relies on
 * parts being stored uncompressed. The shipped template is also passed to unzip and a Python
 * checker, and a deliberately broken package shows that this checker does report faults.
 */
#include "Tools.h"
#include "common/Clock.h"
#include "common/Resources.h"
#include "companion/gradient/Package.h"
#include "companion/gradient/SlideXML.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

namespace vd::companion::GradTemplate {
namespace {

namespace fs = std::filesystem;
using vd::companion::testing::runTool;
using vd::companion::testing::TempFolder;

struct Part {
  std::string name, content;
};

// The entries of a stored archive, read from their local headers.
std::vector<Part> partsOf(const std::string& zip) {
  auto num = [&](size_t at, int size) {
    uint32_t v = 0;
    // Numbers are stored with the lowest byte first, so the loop starts at the highest: 50 4B 03
    // 04 gives 0x04034B50. Without the cast, a byte above 7F could be negative and its sign would
    // fill the upper bits.
    for (int k = size - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(zip[at + size_t(k)]);
    return v;
  };
  std::vector<Part> parts;
  size_t at = 0;
  // A local header has 30 fixed bytes before the name. The loop ends at the first other signature,
  // which is where the central directory starts.
  while (at + 30 <= zip.size() && num(at, 4) == 0x04034B50) {
    // Offset 18 holds the stored size and offset 26 the length of the name. The length of an extra
    // field is not read, so an entry that had one would shift everything after it.
    uint32_t size = num(at + 18, 4), nameLength = num(at + 26, 2);
    parts.push_back({zip.substr(at + 30, nameLength), zip.substr(at + 30 + nameLength, size)});
    at += 30 + nameLength + size;
  }
  return parts;
}

std::vector<std::string> namesOf(const std::vector<Part>& parts) {
  std::vector<std::string> names;
  for (const auto& p : parts) names.push_back(p.name);
  return names;
}

std::string bytesOf(const Built& built) {
  auto* bytes = std::get_if<std::string>(&built);
  // The message is evaluated only when the check fails, so std::get is not reached while the
  // result holds bytes. After a failure the caller goes on with an empty string.
  EXPECT_TRUE(bytes) << std::get<Failure>(built).description;
  return bytes ? *bytes : std::string();
}

std::string failureOf(const Built& built) {
  auto* failure = std::get_if<Failure>(&built);
  return failure ? failure->description : "(no failure)";
}

// These are the three parts without which build reports an incomplete template.
void writeRequired(const TempFolder& folder) {
  folder.write("[Content_Types].xml", "<Types/>");
  folder.write("_rels/.rels", "<Relationships/>");
  folder.write("ppt/presentation.xml", "<p:presentation/>");
}

// A few swatches of every kind (a missing one throws, which the test reports).
std::vector<Item> swatches() {
  return {
    item(1, Grad{"L", 0, 0, 100, 50, {{0, "FF0000", 1}, {1, "0000FF", 0.5}}}, Frame{0, 0, 100, 50}).value(),
    item(2, Grad{"R", 50, 25, 50, 75, {{0, "FFFFFF", 1}, {0.6, "FFC000", 1}, {1, "000000", 1}}}, Frame{0, 0, 100, 50}).value(),
    item(3, Grad{"X", 0, 0, 30, 40, {{0, "70AD47", 1}}}, Frame{10, 10, 80, 60, 30, true}).value(),
    item(4, Grad{"P", 20, 20, 60, 20, {{0, "4472C4", 0.25}, {1, "ED7D31", 1}}}, Frame{0, 0, 40, 40}).value(),
  };
}

TEST(GradPackage, OnlyTheRequiredParts) {
  TempFolder folder;
  writeRequired(folder);
  // The template has no slide of its own; build adds slide1.xml even for an empty list.
  auto parts = partsOf(bytesOf(build({}, folder.path())));
  EXPECT_EQ(namesOf(parts), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "ppt/presentation.xml",
                                                       "ppt/slides/slide1.xml"}));
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[3].content, slideXML({}));
}

TEST(GradPackage, PartsOrderedAndLeftOut) {
  TempFolder folder;
  writeRequired(folder);
  folder.write("ppt/theme/theme1.xml", "<a:theme/>");
  folder.write("ppt/_rels/presentation.xml.rels", "<Relationships/>");
  // This part must give way to the generated slide under the same name, and must not appear a
  // second time.
  folder.write("ppt/slides/slide1.xml", "old slide");
  // Names that begin with "._" and the name .DS_Store are left out at any depth, for folders with
  // all they contain. Other dot files stay, as .keep shows.
  folder.write("ppt/slides/._slide1.xml", "resource fork");
  folder.write(".DS_Store", "finder");
  folder.write("ppt/.DS_Store/inside.xml", "finder folder");
  folder.write("._stuff/inside.xml", "resource folder");
  folder.write(".keep", "");
  TempFolder outside;
  outside.write("secret.xml", "outside");
  // Links to files and to folders are both skipped, so nothing from outside the template folder
  // gets into the package.
  fs::create_symlink(outside.path() / "secret.xml", folder.path() / "ppt/linked.xml");
  fs::create_directory_symlink(outside.path(), folder.path() / "ppt/linkedFolder");

  auto parts = partsOf(bytesOf(build(swatches(), folder.path())));
  // The content types and the root relationships come first, whatever their names; the rest
  // follows in byte order. A plain sort would put .keep ahead of both.
  EXPECT_EQ(namesOf(parts), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", ".keep",
                                                       "ppt/_rels/presentation.xml.rels", "ppt/presentation.xml",
                                                       "ppt/slides/slide1.xml", "ppt/theme/theme1.xml"}));
  std::map<std::string, std::string> content;
  for (const auto& p : parts) content[p.name] = p.content;
  EXPECT_EQ(content["ppt/slides/slide1.xml"], slideXML(swatches()));
  EXPECT_EQ(content["ppt/theme/theme1.xml"], "<a:theme/>");
}

TEST(GradPackage, MissingOrIncompleteTemplate) {
  TempFolder folder;
  EXPECT_EQ(failureOf(build({}, folder.path() / "absent")), "No gradient template in " + (folder.path() / "absent").string());
  folder.write("file", "not a folder");
  EXPECT_EQ(failureOf(build({}, folder.path() / "file")), "No gradient template in " + (folder.path() / "file").string());

  for (const char* missing : {"[Content_Types].xml", "_rels/.rels", "ppt/presentation.xml"}) {
    TempFolder partial;
    writeRequired(partial);
    fs::remove(partial.path() / missing);
    // The folder is given as "ppt/.." but the message names it in its short form, so the path is
    // normalised before it is reported. Removing presentation.xml leaves the ppt folder in place,
    // so this path works in all three rounds.
    EXPECT_EQ(failureOf(build({}, partial.path() / "ppt" / "..")),
              "The gradient template in " + partial.path().string() + " is incomplete")
        << missing;
  }
}

// An unset or empty choice means the template among the resources. An absolute path is taken as it
// is, and a relative one starts at the current folder, not at the resources.
TEST(GradPackage, TemplateFolderChoice) {
  const fs::path resources = "/opt/vd/resources";
  EXPECT_EQ(templateFolder(std::nullopt, resources), resources / "gradtpl");
  EXPECT_EQ(templateFolder("", resources), resources / "gradtpl");
  EXPECT_EQ(templateFolder("/srv/tpl", resources), fs::path("/srv/tpl"));
  EXPECT_EQ(templateFolder("mine/tpl", resources), fs::current_path() / "mine/tpl");
}

// The shipped template with a few swatches, kept as a build artifact and checked by outside readers.
TEST(GradPackage, ShippedTemplateOpensInOutsideReaders) {
  const fs::path shipped = Bundle::ofProgram(kCompanionResources).resources / "gradtpl";
  std::string zip = bytesOf(build(swatches(), shipped));
  ASSERT_FALSE(zip.empty());
  const fs::path artifact = fs::path(VD_BINARY_DIR) / "test-artifacts" / "gradient-template.pptx";
  fs::create_directories(artifact.parent_path());
  // The temporary stream closes the file at the end of this statement, so the tools below read it
  // complete.
  std::ofstream(artifact, std::ios::binary | std::ios::trunc) << zip;

  auto tested = runTool({"unzip", "-t", artifact.string()});
  EXPECT_EQ(tested.exitCode, 0) << tested.output;
  EXPECT_NE(tested.output.find("No errors detected"), std::string::npos) << tested.output;

  auto listed = runTool({"unzip", "-v", artifact.string()});
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  size_t entries = partsOf(zip).size();
  size_t storedLines = 0;
  // Each entry stored without compression has this word on its line, so a count equal to the
  // number of entries means that none was compressed. Moving on by one keeps the search from
  // finding the same place again.
  for (size_t at = 0; (at = listed.output.find(" Stored ", at)) != std::string::npos; ++at) ++storedLines;
  EXPECT_EQ(storedLines, entries) << listed.output;

  auto checked = runTool({"python3", VD_SOURCE_DIR "/tests/companion/gradient/check_package.py", artifact.string()});
  EXPECT_EQ(checked.exitCode, 0) << checked.output;

  // The slide holds the swatch grid: 698 × 380 pt from its top-left corner, in EMU.
  std::string presentation;
  for (const auto& p : partsOf(zip)) {
    if (p.name == "ppt/presentation.xml") presentation = p.content;
  }
  std::smatch size;
  ASSERT_TRUE(std::regex_search(presentation, size, std::regex(R"re(<p:sldSz cx="(\d+)" cy="(\d+)")re")));
  // At 12700 EMU to the point, the slide must be at least 8,864,600 wide and 4,826,000 high.
  EXPECT_GE(std::stoll(size[1]), 698LL * 12700);
  EXPECT_GE(std::stoll(size[2]), 380LL * 12700);
}

TEST(GradPackage, OutsideCheckerCatchesABrokenPackage) {
  TempFolder folder;
  // Two faults are planted: no content type covers the slide, and the root relationship names a
  // part that does not exist. build looks for the required parts but accepts their content, so it
  // still makes a package.
  folder.write("[Content_Types].xml",
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/xml\"/></Types>");
  folder.write("_rels/.rels",
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"t\" Target=\"ppt/missing.xml\"/></Relationships>");
  folder.write("ppt/presentation.xml", "<p:presentation xmlns:p=\"urn:p\"/>");
  const fs::path zip = folder.path() / "broken.pptx";
  std::ofstream(zip, std::ios::binary) << bytesOf(build({}, folder.path()));

  auto checked = runTool({"python3", VD_SOURCE_DIR "/tests/companion/gradient/check_package.py", zip.string()});
  EXPECT_EQ(checked.exitCode, 1);
  // Both messages are looked for, since the exit code alone would not tell which of the faults was
  // found.
  EXPECT_NE(checked.output.find("ppt/slides/slide1.xml: no content type"), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find("points to the missing part ppt/missing.xml"), std::string::npos) << checked.output;
}

}  // namespace
}  // namespace vd::companion::GradTemplate
