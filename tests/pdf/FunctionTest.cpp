#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/pdf/PDFFunc.h"
#include "document/pdf/PdfDocument.h"
#include "document/pdf/PdfScanner.h"
#include "tests/support/PdfFixture.h"

namespace vd::files {
namespace {

PDFFunc exponential(std::vector<double> c0, std::vector<double> c1, double n,
                    std::vector<double> domain = {0, 1}) {
  return PDFFunc(PDFFunc::Exponential{std::move(c0), std::move(c1), n, std::move(domain)});
}

PDFFunc sampled(int64_t size, int bps, int64_t nOut, std::string samples,
                std::vector<double> decode = {}, std::vector<double> domain = {0, 1}) {
  PDFFunc::Sampled f;
  f.size = size;
  f.bps = bps;
  f.nOut = nOut;
  f.samples = std::move(samples);
  f.decode = std::move(decode);
  f.domain = std::move(domain);
  return PDFFunc(f);
}

PDFFunc calculator(const std::string& text, int64_t nOut = 1) {
  return PDFFunc(PDFFunc::PostScript{
      std::make_shared<const PS::Program>(text), nOut, {0, 1}});
}

void expectValues(const std::vector<double>& got, const std::vector<double>& want,
                  const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << label << " " << i;
}

TEST(Function, ExponentialInterpolatesBetweenC0AndC1) {
  expectValues(exponential({0, 1}, {1, 0}, 1).eval(0.25), {0.25, 0.75}, "linear, two outputs");
  // A negative input counts as 0 whenever N is not 1, even for a whole N.
  expectValues(exponential({0}, {1}, 2, {-1, 1}).eval(-0.5), {0}, "N 2 below zero");
  expectValues(exponential({0}, {1}, 2).eval(0.5), {0.25}, "N 2");
  expectValues(exponential({0}, {1}, 1).eval(7), {1}, "clamped to the domain");
  expectValues(exponential({0, 0, 0}, {1}, 1).eval(1), {1}, "shorter of C0 and C1");
  // NaN is clamped to the domain's lower end instead of travelling on.
  expectValues(exponential({0.2}, {1}, 1).eval(std::nan("")), {0.2}, "NaN input");
}

TEST(Function, StitchingPicksTheSubDomainAndEncodesIntoIt) {
  PDFFunc::Stitching s;
  s.fns = {exponential({0}, {1}, 1), exponential({10}, {20}, 1)};
  s.bounds = {0.5};
  s.domain = {0, 1};
  PDFFunc plain(s);
  expectValues(plain.eval(0.25), {0.5}, "first half, no encode");
  expectValues(plain.eval(0.5), {10}, "a bound belongs to the next function");
  expectValues(plain.eval(0.75), {15}, "second half");

  s.encode = {1, 0, 0, 1};
  expectValues(PDFFunc(s).eval(0.25), {0.5}, "reversed first half");
  expectValues(PDFFunc(s).eval(0.0), {1}, "reversed start");

  // A zero-width sub-domain gives the first value of its encode pair, or 0 without one.
  s.fns = {exponential({0}, {1}, 1)};
  s.bounds = {};
  s.encode = {0.3, 1};
  s.domain = {0, 0};
  expectValues(PDFFunc(s).eval(0), {0.3}, "zero width");
  s.encode = {};
  expectValues(PDFFunc(s).eval(0), {0}, "zero width, no encode");
}

TEST(Function, SampledReadsPackedSamplesAndInterpolates) {
  expectValues(sampled(2, 8, 1, std::string("\x00\xff", 2)).eval(0.5), {0.5}, "8 bits");
  expectValues(sampled(2, 8, 1, std::string("\x00", 1)).eval(1), {0}, "missing sample reads 0");
  expectValues(sampled(2, 8, 1, std::string("\x00\xff", 2), {10, 20}).eval(1), {20}, "decode");
  // Two outputs of 4 bits each per point: point 0 = (0x1, 0x2), point 1 = (0x3, 0xF).
  expectValues(sampled(2, 4, 2, "\x12\x3f").eval(1), {3.0 / 15, 1}, "4 bits, two outputs");
  expectValues(sampled(3, 16, 1, std::string("\x00\x00\x80\x00\xff\xff", 6)).eval(0.25),
               {(0x8000 / 65535.0) / 2}, "16 bits");
  expectValues(sampled(2, 32, 1, std::string("\x00\x00\x00\x00\xff\xff\xff\xff", 8)).eval(1), {1},
               "32 bits");
  expectValues(sampled(1, 1, 1, "\x80").eval(0.9), {1}, "one point, one bit");
}

TEST(Function, SampledSurvivesAbsurdSizesAndPositions) {
  // Sample positions past 64 bits read 0; positions that are not numbers read the first sample.
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  PDFFunc huge = sampled(std::numeric_limits<int64_t>::max(), 32, 3, "\xff\xff\xff\xff");
  for (double x : {0.0, 0.5, 1.0, nan, inf, -inf}) {
    std::vector<double> v = huge.eval(x);
    ASSERT_EQ(v.size(), 3u);
    for (double out : v) EXPECT_TRUE(std::isfinite(out)) << x;
  }
  expectValues(huge.eval(0), {1, 0, 0}, "first point");
  PDFFunc noDomain = sampled(2, 8, 1, std::string("\x40\xff", 2), {}, {});
  expectValues(noDomain.eval(nan), {0x40 / 255.0}, "NaN reads the first sample");
  expectValues(noDomain.eval(inf), {1}, "infinity reads the last");
}

TEST(Function, CalculatorAndListResults) {
  PDFFunc twice = calculator("{ 2 mul }");
  expectValues(twice.eval(0.25), {0.5}, "program");
  expectValues(twice.eval(3), {2}, "clamped, then doubled; no Range clipping");
  expectValues(calculator("{ 1 2 3 }", 2).eval(0), {2, 3}, "top nOut entries");
  expectValues(calculator("{ pop }", 3).eval(0), {}, "fewer entries than outputs");

  PDFFunc list(PDFFunc::List{{exponential({0}, {1}, 1), calculator("{ 1 exch sub }"),
                              PDFFunc(PDFFunc::Exponential{{}, {}, 1, {}})}});
  expectValues(list.eval(0.25), {0.25, 0.75, 0}, "one value per member, 0 for none");
}

// Parses the object `fn` (PDF syntax) as it stands in a document built with `pdf`.
std::optional<PDFFunc> parse(test::PdfFixture& pdf, const std::string& fn) {
  pdf.page("", "<< /Fn " + fn + " >>");
  std::string bytes = pdf.bytes();
  auto doc = PdfDocument::open(bytes);
  if (!doc || !doc->page(1)) return std::nullopt;
  ScanBudget budget;
  return PDFFunc::from(doc->page(1)->resources().get("Fn"), budget);
}

struct ParseCase {
  const char* label;
  std::function<std::string(test::PdfFixture&)> fn;
  double x;
  std::optional<std::vector<double>> want;  // none: no function
};

std::function<std::string(test::PdfFixture&)> stream(std::string dict, std::string data) {
  return [=](test::PdfFixture& pdf) { return pdf.stream(dict, data); };
}

std::function<std::string(test::PdfFixture&)> syntax(std::string text) {
  return [=](test::PdfFixture&) { return text; };
}

TEST(Function, ParsedFromObjects) {
  const std::string calc = "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>";
  const std::string sampled8 = "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>";
  const std::string exp01 = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  const std::string exp1020 = "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>";
  const ParseCase cases[] = {
      {"calculator", stream(calc, "{ 2 mul }"), 0.25, {{0.5}}},
      {"calculator clamps, Range does not clip", stream(calc, "{ 2 mul }"), 3, {{2}}},
      {"calculator over CR LF lines", stream(calc, "{\r\n dup 0.5 gt\r\n{ pop 1 }\r\n{ 2 mul } ifelse\r\n}"),
       0.75, {{1}}},
      {"calculator as a plain dictionary", syntax(calc), 0.5, std::nullopt},
      {"calculator that just fits",
       stream(calc, "{ 2 mul" + std::string(PS::maxProgramBytes - 8, ' ') + "}"), 0.25, {{0.5}}},
      {"calculator past the size limit",
       stream(calc, "{ 2 mul" + std::string(PS::maxProgramBytes - 7, ' ') + "}"), 0.25, std::nullopt},
      {"exponential", syntax("<< /FunctionType 2 /Domain [-1 1] /C0 [0] /C1 [1] /N 2 >>"), -0.5, {{0}}},
      {"exponential defaults", syntax("<< /FunctionType 2 /Domain [0 1] >>"), 0.25, {{0.25}}},
      {"type written as a real", syntax("<< /FunctionType 2.0 /Domain [0 1] >>"), 0, std::nullopt},
      {"unknown type", syntax("<< /FunctionType 5 /Domain [0 1] >>"), 0, std::nullopt},
      {"no type", syntax("<< /Domain [0 1] >>"), 0, std::nullopt},
      {"not a function", syntax("3"), 0, std::nullopt},
      {"stitching, a bound belongs to the next member",
       syntax("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" + exp01 + " " +
              exp1020 + "] >>"),
       0.5, {{10}}},
      {"stitching without Functions", syntax("<< /FunctionType 3 /Domain [0 1] >>"), 0, std::nullopt},
      {"stitching without usable members", syntax("<< /FunctionType 3 /Domain [0 1] /Functions [1 /X] >>"), 0,
       std::nullopt},
      {"sampled", stream(sampled8, std::string("\x00\xff", 2)), 0.5, {{0.5}}},
      {"sampled, missing sample reads 0", stream(sampled8, std::string("\x00", 1)), 1, {{0}}},
      {"sampled decodes with Range",
       stream("<< /FunctionType 0 /Domain [0 1] /Range [0 10] /Size [2] >>", std::string("\x00\xff", 2)), 1,
       {{10}}},
      {"sampled without Range or Decode",
       stream("<< /FunctionType 0 /Domain [0 1] /Size [2] >>", std::string("\x00\xff", 2)), 1, {{1}}},
      {"sampled as a plain dictionary", syntax(sampled8), 0, std::nullopt},
      {"sampled still image-encoded",
       stream("<< /FunctionType 0 /Domain [0 1] /Size [2] /Filter /DCTDecode >>", "\xff\xd8"), 0, std::nullopt},
      {"sampled bit width clamped to 32",
       stream("<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 64 >>",
              std::string("\xff\xff\xff\xff\x00\x00\x00\x00", 8)),
       0, {{1}}},
      {"sampled size beyond 64 bits",
       stream("<< /FunctionType 0 /Domain [0 1] /Size [100000000000000000000000000000.0] >>", "\xff"), 0,
       std::nullopt},
      {"sampled size below 2 is 1",
       stream("<< /FunctionType 0 /Domain [0 1] /Size [0.5] /BitsPerSample 1 >>", "\x80"), 0.9, {{1}}},
      {"array of functions", syntax("[" + exp01 + " " + exp1020 + " " + exp01 + "]"), 0.5, {{0.5, 15, 0.5}}},
      {"array without usable members", syntax("[1 2]"), 0, std::nullopt},
  };
  for (const ParseCase& c : cases) {
    test::PdfFixture pdf;
    std::optional<PDFFunc> f = parse(pdf, c.fn(pdf));
    ASSERT_EQ(f.has_value(), c.want.has_value()) << c.label;
    if (f) expectValues(f->eval(c.x), *c.want, c.label);
  }
}

TEST(Function, FunctionsThatContainThemselvesAreBounded) {
  // A stitching function among its own members, and an array inside itself.
  test::PdfFixture pdf;
  std::string self = pdf.object("null");
  pdf.replace(self, "<< /FunctionType 3 /Domain [0 1] /Functions [" + self + "] >>");
  EXPECT_FALSE(parse(pdf, self));
  test::PdfFixture pdf2;
  std::string array = pdf2.object("null");
  pdf2.replace(array, "[" + array + " << /FunctionType 2 /Domain [0 1] >>]");
  std::optional<PDFFunc> f = parse(pdf2, array);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->eval(0.5).empty());

  // Seven levels of 64 shared members would be 64^7 functions to evaluate; a parse keeps at
  // most maxFunctions of them.
  test::PdfFixture pdf3;
  std::string level = pdf3.object("<< /FunctionType 2 /Domain [0 1] >>");
  for (int depth = 0; depth < 7; ++depth) {
    std::string members;
    for (int i = 0; i < 64; ++i) members += level + " ";
    level = pdf3.object("[" + members + "]");
  }
  f = parse(pdf3, level);
  ASSERT_TRUE(f);
  size_t outputs = f->eval(0.5).size();
  EXPECT_GE(outputs, 1u);
  EXPECT_LE(outputs, 64u);
}

}  // namespace
}  // namespace vd::files
