/*
 * Checks the path from installed fonts to the font file that is served, and the font list beside
 * it. Small hand-made tables pin down the header arithmetic, the cache bound and the rules for
 * table spans; real faces then go through extraction, rebuilding and sending. The results are
 * judged by independent readers: HarfBuzz, FreeType, fontTools and fc-list. The tests need
 * particular fonts and programs at fixed system paths, and a missing one shows up as a failure.
 */
#include "common/Files.h"
#include "common/Paths.h"
#include "document/services/fonts/ByteCache.h"
#include "document/services/fonts/FontTables.h"
#include "document/services/fonts/Fonts.h"
#include "tests/fonts/FontsReference.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FontFixtures.h"
#include "tests/support/HttpText.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempHome.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace vd::files {
namespace {

// Each byte passes through uint8_t first, because a signed char such as 0xFF would otherwise widen
// to 0xFFFFFFFF and spoil the higher bytes. The caller must make sure that four bytes exist at the
// offset.
uint32_t be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint8_t(b[at + 3]);
}
uint32_t be16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }

// The array type takes four characters and the closing zero, so a literal of another length does
// not compile.
constexpr uint32_t tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

TEST(FontFile, HeaderAndDirectory) {
  // The range is 16 times the largest power of two not above the table count, the selector is that
  // power's exponent, and the shift is what remains of 16 times the count. For 10 tables: 8 * 16 =
  // 128, exponent 3, 160 - 128 = 32.
  struct Case { size_t tables; uint32_t range, selector, shift; } cases[] = {
      {1, 16, 0, 0}, {10, 128, 3, 32}, {16, 256, 4, 0}, {21, 256, 4, 80}, {4095, 32768, 11, 32752},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<uint32_t, std::string_view>> tables;
    // Tags run downwards from the count to 1, so a first record with tag 1 proves that the
    // directory was sorted.
    for (size_t i = 0; i < c.tables; ++i) tables.emplace_back(uint32_t(c.tables - i), "abcd");
    auto file = Fonts::sfnt(false, tables);
    ASSERT_TRUE(file) << c.tables;
    EXPECT_EQ(be32(*file, 0), 0x00010000u);
    EXPECT_EQ(be16(*file, 4), c.tables);
    EXPECT_EQ(be16(*file, 6), c.range);
    EXPECT_EQ(be16(*file, 8), c.selector);
    EXPECT_EQ(be16(*file, 10), c.shift);
    EXPECT_EQ(be32(*file, 12), 1u) << "records in ascending order of tag";
  }
  // 4096 tables would need a range of 65536, one more than its 16-bit field can hold, so 4095 is
  // the most that can be written.
  EXPECT_FALSE(Fonts::sfnt(false, std::vector<std::pair<uint32_t, std::string_view>>(4096, {1, "x"})));
  EXPECT_FALSE(Fonts::sfnt(false, {}));

  // 'head' after 'glyf'; a 5-byte table is padded to 8 and its checksum counts the fifth byte
  // as the top byte of a word.
  auto file = *Fonts::sfnt(false, {{tag("head"), std::string("\x01\x02\x03\x04\x05", 5)}, {tag("glyf"), "abc"}});
  // A record takes 16 bytes after the 12-byte header: tag, checksum, offset, length. The two
  // records therefore start at 12 and 28, and the table data at 12 + 2 * 16 = 44.
  EXPECT_EQ(be32(file, 12), tag("glyf"));
  EXPECT_EQ(be32(file, 28), tag("head"));
  // The three bytes "abc" are summed as one word with a zero at the end.
  EXPECT_EQ(be32(file, 16), 0x61626300u);
  EXPECT_EQ(be32(file, 20), 44u);
  // The length is the true one, 3, although padding moves the next table to 48. Five bytes padded
  // to eight then end the file at 56.
  EXPECT_EQ(be32(file, 24), 3u);
  EXPECT_EQ(be32(file, 32), 0x01020304u + 0x05000000u);
  EXPECT_EQ(be32(file, 36), 48u);
  EXPECT_EQ(be32(file, 40), 5u);
  EXPECT_EQ(file.size(), 56u);
  // The explicit length is needed because the text contains zero bytes, at which a plain literal
  // would stop.
  EXPECT_EQ(file.substr(44), std::string("abc\0\x01\x02\x03\x04\x05\0\0\0", 12));

  auto cff = *Fonts::sfnt(true, {{tag("CFF2"), "x"}});
  EXPECT_TRUE(Fonts::isCFF(cff));
  // The four signature bytes alone are not enough to count as a CFF font.
  EXPECT_FALSE(Fonts::isCFF("OTTO"));
  EXPECT_FALSE(Fonts::isCFF(file));
}

TEST(FontFile, CacheKeepsRecentFilesWithinItsBound) {
  ByteCache cache(10);
  cache.put("a", "1234");
  cache.put("b", "1234");
  // This read also marks a as recently used, which is why b is the one to go next: three values
  // would make 12 bytes, over the bound of 10.
  EXPECT_TRUE(cache.get("a"));
  cache.put("c", "1234");  // b is the least recently used
  EXPECT_FALSE(cache.get("b"));
  EXPECT_EQ(cache.get("a"), "1234");
  // Only the values are counted, two of four bytes, not their keys.
  EXPECT_EQ(cache.size(), 8u);
  // A value larger than the whole bound is not kept, and trying it must not push out the smaller
  // ones.
  cache.put("big", std::string(11, 'x'));
  EXPECT_FALSE(cache.get("big"));
  cache.put("a", "1234567");  // replacing a leaves 4 + 7 bytes: c has to go
  EXPECT_EQ(cache.get("a"), "1234567");
  EXPECT_FALSE(cache.get("c"));
  EXPECT_LE(cache.size(), 10u);
}

TEST(FontFile, TablesMustLieApartInTheFileAndWithinTheBudget) {
  // A span is a start and a length, checked against a file of 100 bytes. {12, 10} ends before byte
  // 22, so a span from 22 touches it while one from 21 shares a byte. A start of 10 plus SIZE_MAX
  // wraps to 9, which would look in range if the end were simply added up.
  struct Case { const char* name; std::vector<Fonts::TableSpan> spans; size_t budget; bool fits; } cases[] = {
      {"apart", {{12, 10}, {24, 8}}, 100, true},
      {"touching", {{12, 10}, {22, 8}}, 100, true},
      {"listed out of order", {{50, 10}, {12, 30}}, 100, true},
      {"up to the file's last byte", {{90, 10}}, 100, true},
      {"empty ones share nothing", {{12, 10}, {12, 0}, {15, 0}}, 100, true},
      {"exactly the budget", {{0, 40}, {40, 40}}, 80, true},
      {"one byte shared", {{12, 10}, {21, 8}}, 100, false},
      {"one inside another", {{12, 40}, {20, 4}}, 100, false},
      {"the same bytes twice", {{12, 10}, {12, 10}}, 100, false},
      {"past the file's end", {{95, 10}}, 100, false},
      {"beyond the file", {{200, 1}}, 100, false},
      {"a length that wraps around", {{10, SIZE_MAX}}, 100, false},
      {"over the budget", {{0, 40}, {40, 40}}, 79, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Fonts::spansFit(c.spans, 100, c.budget), c.fits) << c.name;
}

// The tables of a face, read from its file: all of them for a real font; none for one whose
// directory lists tables over the same bytes, or whose tables exceed the budget.
TEST(FontFile, FaceTablesOverlappingOrOverBudgetAreRefused) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // Gives the number of tables that were accepted, or nothing on refusal, next to the number the
  // directory lists, so a refusal can be told from a font HarfBuzz could not read.
  auto tablesOf = [](const std::string& bytes, size_t budget) {
    hb_blob_t* blob = hb_blob_create(bytes.data(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    // The face holds its own reference to the blob, so this one can go at once. The blob does not
    // copy the bytes, which must outlive the face.
    hb_blob_destroy(blob);
    auto tables = Fonts::faceTables(face, budget);
    unsigned listed = hb_face_get_table_tags(face, 0, nullptr, nullptr);
    hb_face_destroy(face);
    return std::make_pair(tables ? std::optional<size_t>(tables->tables.size()) : std::nullopt, listed);
  };
  auto original = readFile(dejavu);
  ASSERT_TRUE(original);
  auto [tables, listed] = tablesOf(*original, Fonts::kMaxFaceBytes);
  EXPECT_EQ(tables, listed);
  EXPECT_EQ(tablesOf(*original, original->size() / 2).first, std::nullopt) << "over the budget";

  std::string overlapping = vd::test::overlappingTablesFont(dejavu, "OverlapSans", 3);
  auto [none, all] = tablesOf(overlapping, Fonts::kMaxFaceBytes);
  EXPECT_EQ(none, std::nullopt);
  // HarfBuzz still lists the three added tables, so the refusal above comes from the overlap check
  // and not from an unreadable directory.
  EXPECT_EQ(all, listed + 3);
  FT_Library ft = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Memory_Face(ft, reinterpret_cast<const FT_Byte*>(overlapping.data()), FT_Long(overlapping.size()), 0,
                               &face), 0) << "FreeType takes it";
  if (face) {
    // FreeType opens the same bytes and finds the new name, so other readers cannot be relied on
    // to reject such a file.
    EXPECT_STREQ(FT_Get_Postscript_Name(face), "OverlapSans");
    FT_Done_Face(face);
  }
  FT_Done_FreeType(ft);
  // With no extra tables the same helper yields an acceptable font, which leaves the overlap as
  // the cause of the refusal.
  EXPECT_EQ(tablesOf(vd::test::overlappingTablesFont(dejavu, "OverlapSans", 0), Fonts::kMaxFaceBytes).first, listed)
      << "the same font without the extra tables";
}

// The rebuilt file holds every table of the installed face byte for byte, and HarfBuzz,
// FreeType and fontTools all read it.
TEST(FontFile, RebuiltFromTheFacesOwnTables) {
  vd::test::TempFolder dir;
  struct Case { std::string ps, file; bool cff; } cases[] = {
      {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false},
      {"Cantarell-Regular", "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", true},
      {"Amiri-Regular", "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf", false},
  };
  FT_Library ft = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  for (const auto& c : cases) {
    auto bytes = Fonts::data(c.ps);
    ASSERT_TRUE(bytes) << c.ps;
    EXPECT_EQ(Fonts::isCFF(*bytes), c.cff);
    EXPECT_EQ(Fonts::data(c.ps), bytes) << "served again from the cache";

    test::ReferenceFont original(c.file);
    // This face belongs to the reference font and is not destroyed here, unlike the one built from
    // the served bytes.
    hb_face_t* want = hb_font_get_face(original.font());
    hb_blob_t* blob = hb_blob_create(bytes->data(), unsigned(bytes->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* got = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_tag_t tags[64];
    // Goes in as the array's capacity and comes back as the number of tags written. A face with
    // more than 64 tables would be cut short here and then fail the comparison with the header's
    // count.
    unsigned count = 64;
    hb_face_get_table_tags(want, 0, &count, tags);
    ASSERT_GT(count, 5u);
    EXPECT_EQ(be16(*bytes, 4), count);
    // The tags come from the installed face, so a table dropped in rebuilding shows up as empty
    // data on the other side.
    for (unsigned i = 0; i < count; ++i) {
      hb_blob_t* a = hb_face_reference_table(want, tags[i]);
      hb_blob_t* b = hb_face_reference_table(got, tags[i]);
      unsigned la = 0, lb = 0;
      const char* da = hb_blob_get_data(a, &la);
      const char* db = hb_blob_get_data(b, &lb);
      EXPECT_EQ(std::string(da, la), std::string(db, lb)) << c.ps << " table " << i;
      hb_blob_destroy(a);
      hb_blob_destroy(b);
    }
    EXPECT_EQ(hb_face_get_glyph_count(got), hb_face_get_glyph_count(want));
    hb_face_destroy(got);

    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Memory_Face(ft, reinterpret_cast<const FT_Byte*>(bytes->data()), FT_Long(bytes->size()), 0, &face), 0);
    if (face) {
      // Without scaling, the glyph loads in font units and no size has to be set first.
      EXPECT_EQ(FT_Load_Glyph(face, 3, FT_LOAD_NO_SCALE), 0);
      FT_Done_Face(face);
    }

    std::string path = (dir.path() / (c.ps + ".font")).string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Python opens it.
    std::ofstream(path, std::ios::binary) << *bytes;
    // fontTools reads tables lazily, so the script touches each one to force its parsing; an
    // exception ends it with a nonzero status.
    auto run = vd::test::ChildProgram::run(
        "/usr/bin/python3",
        {"-c", "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
               "for t in f.keys(): f[t]\nprint(len(f.keys()))", path},
        {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.path().string()}});
    EXPECT_EQ(run.status, 0) << c.ps;
  }
  FT_Done_FreeType(ft);
}

// The file a server sends holds data()'s bytes: in an unnamed file on disk, kept and handed out
// again on a descriptor of its own, or in memory where no file can be made.
TEST(FontFile, SentFromAnUnnamedFileOrElseFromMemory) {
  // The cases use different faces, so a file kept for the first cannot stand in for the second,
  // where none can be made.
  struct Case {
    const char* ps;
    bool cachesBlocked;  // a plain file where the caches folder would be
  } cases[] = {{"DejaVuSansMono", false}, {"DejaVuSerif", true}};
  for (const auto& c : cases) {
    vd::test::TempHome home;
    // Asked for after the temporary home is set up, so that it lies inside it.
    const std::filesystem::path caches = Paths::caches();
    if (c.cachesBlocked) ASSERT_TRUE(writeFileAtomically(caches, "")) << c.ps;
    auto bytes = Fonts::data(c.ps);
    ASSERT_TRUE(bytes) << c.ps;
    // The second round must read the full bytes again, even though the first has already read its
    // descriptor to the end.
    for (int time = 0; time < 2; ++time) {
      auto file = Fonts::file(c.ps);
      ASSERT_TRUE(file) << c.ps;
      EXPECT_FALSE(file->cff) << c.ps;
      EXPECT_EQ(file->disk.has_value(), !c.cachesBlocked) << c.ps;
      // Compared inside EXPECT_TRUE so that a mismatch does not print a whole font.
      EXPECT_TRUE((file->disk ? vd::test::fileText(*file->disk) : file->bytes) == *bytes) << c.ps << " time " << time;
    }
    if (!c.cachesBlocked) EXPECT_TRUE(std::filesystem::is_empty(caches)) << c.ps << ": the file has no name";
  }
  EXPECT_FALSE(Fonts::file("NoSuchFace"));
}

TEST(FontFile, OnlyTheExactPostScriptName) {
  // The entry with an explicit length of 12 keeps its zero byte; without it the text would end
  // early and be the valid name DejaVuSans.
  const std::string names[] = {
      "dejavusans", "DEJAVUSANS", "DejaVu Sans", "DejaVuSans ", "DejaVuSans:weight=200", "DejaVuSans,Bold",
      "DejaVuSans-Bold:style=Bold", std::string("DejaVuSans\0x", 12), "Deja*", "", "\xff\xfe",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "../../../../etc/passwd", "NoSuchFace"};
  for (const auto& name : names) EXPECT_FALSE(Fonts::data(name)) << name;
}

// The list holds exactly the TrueType and CFF faces fc-list shows, each with its facts.
TEST(FontList, MatchesFontconfigsFaces) {
  vd::test::TempFolder home;
  // The doubled backslash hands fc-list a backslash and an n, which it turns into the line end
  // itself.
  auto run = vd::test::ChildProgram::run("/usr/bin/fc-list", {"--format", "%{fontformat}|%{postscriptname}\\n"},
                                     {{"PATH", "/usr/bin:/bin"}, {"HOME", home.path().string()}});
  ASSERT_EQ(run.status, 0);
  // A set, because fc-list can show one PostScript name several times while the list must hold it
  // once.
  std::set<std::string> want;
  size_t start = 0;
  for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = run.out.substr(start, end - start);
    for (std::string format : {"TrueType|", "CFF|"})
      if (line.rfind(format, 0) == 0) want.insert(line.substr(format.size()));
  }
  // Without this, an empty answer from fc-list would agree with an empty list.
  ASSERT_FALSE(want.empty());

  Json families = Fonts::list();
  std::set<std::string> got;
  std::map<std::string, Json> faces;
  std::string previous;
  for (const auto& family : families) {
    // The strict comparison also rules out two families of the same name, and an empty first name.
    EXPECT_LT(previous, family["name"].get<std::string>()) << "families sorted";
    previous = family["name"];
    ASSERT_FALSE(family["faces"].empty());
    for (const auto& face : family["faces"]) {
      EXPECT_TRUE(got.insert(face["ps"].get<std::string>()).second) << face["ps"] << " listed twice";
      faces[face["ps"]] = face;
    }
  }
  EXPECT_EQ(got, want);

  struct Case { std::string ps, style; int weight; bool italic; } cases[] = {
      {"DejaVuSans-Bold", "Bold", 700, false},       {"DejaVuSans-Oblique", "Oblique", 400, true},
      {"Cantarell-Thin", "Thin", 100, false},        {"DejaVuSans-ExtraLight", "ExtraLight", 200, false},
      {"Amiri-BoldSlanted", "Bold Slanted", 700, true},
  };
  for (const auto& c : cases) {
    const Json& face = faces[c.ps];
    EXPECT_EQ(face["style"], c.style) << c.ps;
    EXPECT_EQ(face["weight"], c.weight) << c.ps;
    EXPECT_EQ(face["italic"], c.italic) << c.ps;
    EXPECT_EQ(face["web"], false) << c.ps;
  }
  std::map<std::string, Json> byName;
  for (const auto& family : families) byName[family["name"]] = family;
  EXPECT_EQ(byName["Amiri"]["arabic"], true);
  EXPECT_EQ(byName["Cantarell"]["arabic"], false);
  // Thin has weight 100, so it comes before the family's heavier faces.
  EXPECT_EQ(byName["Cantarell"]["faces"][0]["ps"], "Cantarell-Thin") << "faces by weight";
  EXPECT_EQ(Fonts::list(), families);
}

TEST(FontList, WeightTable) {
  // Values outside the table are clamped or defaulted: 11 and above give 900, negative ones 400.
  // Both 0 and 2 give 100, and both 6 and 7 give 500.
  struct Case { int64_t manager; int css; } cases[] = {
      {0, 100}, {2, 100}, {3, 200}, {4, 300}, {5, 400}, {6, 500}, {7, 500}, {8, 600}, {9, 700},
      {10, 800}, {11, 900}, {12, 900}, {15, 900}, {-1, 400}, {INT64_MIN, 400}, {INT64_MAX, 900},
  };
  for (const auto& c : cases) EXPECT_EQ(Fonts::css(c.manager), c.css) << c.manager;
  // Going from CSS to the manager's scale and back must return the same hundred, whichever of
  // several equal manager weights is chosen.
  for (int w = 100; w <= 900; w += 100) EXPECT_EQ(Fonts::css(Fonts::managerWeight(w)), w);
}

}  // namespace
}  // namespace vd::files
