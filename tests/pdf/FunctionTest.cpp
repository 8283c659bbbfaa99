#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/pdf/PDFFunc.h"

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
      std::make_shared<const PS::Program>(PS::tokens(text)), nOut, {0, 1}});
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

}  // namespace
}  // namespace vd::files
