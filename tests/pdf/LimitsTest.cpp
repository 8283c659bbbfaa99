// Files built to cost: deep and repeating page trees, streams that inflate or LZW-decode without
// end, huge arrays where qpdf reads them before the converter (trailers, encryption dictionaries,
// stream lengths), and forms that draw themselves. Each is refused or converted with its peak
// memory, measured in a child process, under a budget that holds in the plain and the sanitizer
// builds.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/pdf/BoundedFlate.h"
#include "document/pdf/ConversionGate.h"
#include "document/pdf/ObjectGuard.h"
#include "document/pdf/PDFToSVG.h"
#include "document/pdf/StreamDecoders.h"
#include "document/pdf/WrittenItems.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/CaseName.h"

namespace vd::test {
namespace {

using files::PDFToSVG;

// LZW codes as a PDF decoder reads them (the code width grows one code early): `head` as single
// bytes, then `runs` times a clear code followed by codes that each name the entry the decoder is
// about to make, so that the n-th code of a run stands for n zero bytes. A run fills the table and
// decodes to about 7 MB from under 6 KB.
std::string lzwZeros(const std::string& head, int runs) {
  // The low `held` bits of `bits` are those not yet written out. `entries` counts the table
  // entries the decoder has made since the last clear, so 258 + entries is the number its next one
  // gets. The width has to follow that count, or the decoder would split the codes in the wrong
  // places.
  std::string out;
  uint32_t bits = 0;
  int held = 0, width = 9, entries = 0, last = 256;
  auto put = [&](int code) {
    // Bits go out highest first: with 7 bits held, a 9-bit code makes 16 and leaves as two bytes.
    // The mask after the loop drops what was written, so at most 7 + 12 bits are in use and 32 are
    // enough.
    bits = (bits << width) | uint32_t(code);
    held += width;
    for (; held >= 8; held -= 8) out += char(bits >> (held - 8));
    bits &= (1u << held) - 1;
    // A clear code goes out at the old width and resets the table for the code after it. That next
    // code makes no entry, having nothing before it to extend, hence the comparison of `last` with
    // 256. Making entry 510 already widens the codes, so 511 is written in 10 bits.
    if (code == 256) {
      entries = 0;
      width = 9;
    } else if (last != 256) {
      int made = 258 + entries++;
      if (made + 1 == 511 || made + 1 == 1023 || made + 1 == 2047) ++width;
    }
    last = code;
  };
  put(256);
  for (unsigned char c : head) {
    // A long head starts a new table before this one is full, since a code can be no wider than 12
    // bits.
    if (258 + entries >= 4094) put(256);
    put(c);
  }
  // Worked through: 0 makes no entry, 258 is written while the decoder is about to make 258 and
  // stands for two zeros, 259 for three, and so on up to 4095 for 3,839. One run is 1 + 2 + ... +
  // 3,839 = 7,370,880 bytes.
  for (int run = 0; run < runs; ++run) {
    put(256);
    put(0);
    while (258 + entries <= 4095) put(258 + entries);
  }
  // 257 ends the data. The bits still held move to the top of a last byte, filled up with zeros.
  put(257);
  if (held > 0) out += char(bits << (8 - held));
  return out;
}

// Run-length data: `runs` runs of 128 zero bytes, two bytes each.
std::string runLengthZeros(size_t runs) { return repeated(std::string("\x81\0", 2), runs) + "\x80"; }

// Three drawings, each half the size of the one that draws them, in three corners.
const std::array<std::string, 3> kCorners = {"0.5 0 0 0.5 0 0 cm", "0.5 0 0 0.5 50 0 cm", "0.5 0 0 0.5 0 50 cm"};

// These texts name each other by object number: the page tree root has to be object 2 and, for
// kPage, the content object 4. The object lists below are ordered to match, and a file that puts
// something else in those places writes its own page.
const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>";
const std::string kContent = streamText("", "0 0 m 5 5 l S");

// A page tree `levels` deep: each node's only kid is the next node.
std::string deepTree(int levels) {
  // With n objects listed, the node being added gets number n + 1 and names n + 2 as its kid. The
  // first node, added when the catalog stands alone, is object 2 and names 3; the last one names
  // the page added after the loop.
  std::vector<std::string> objects{kCatalog};
  for (int i = 0; i < levels; ++i) {
    objects.push_back("<< /Type /Pages /Kids [" + std::to_string(objects.size() + 2) + " 0 R] /Count 1 >>");
  }
  objects.push_back("<< /Type /Page /MediaBox [0 0 10 10] >>");
  return rawPdf(objects);
}

// A form that draws itself three times a level, each time after its `moves`, on every one of 60
// pages.
std::string selfDrawingForm(const std::array<std::string, 3>& moves = {}) {
  // The form needs the number of its resources and the resources need the form's, so an empty
  // dictionary is made first and replaced once the form exists. With the default moves, three
  // empty strings, the inner drawings land where the outer one is; kCorners sends each of them to
  // another place.
  PdfFixture pdf;
  std::string resources = pdf.object("<< >>");
  std::string content = "0 0 m 10 0 l S";
  for (const auto& move : moves) content += " q " + move + " /Fm1 Do Q";
  std::string form = pdf.stream("<< /Subtype /Form /BBox [0 0 100 100] /Resources " + resources + " >>", content);
  pdf.replace(resources, "<< /XObject << /Fm1 " + form + " >> >>");
  for (int i = 0; i < 60; ++i) pdf.page("/Fm1 Do", resources);
  return pdf.bytes();
}

// The defaults stand for a measurement that never came. A child that dies before it answers leaves
// `pages` at -1, which fails the test even for a file that is allowed to give no pages.
struct Outcome {
  double peakMiB = -1;
  int pages = -1;
  uint64_t svgBytes = 0;
};

// Converts in a child process: its peak memory, the pages it gave and their SVG's size.
Outcome convertMeasured(const std::string& bytes) {
  int answer[2];
  if (pipe(answer) != 0) return {};
  Outcome outcome;
  // What the child computes stays in the child's memory, so the page count and the SVG size come
  // back through the pipe. Sixteen bytes fit in its buffer, so the child can write them and end
  // before the parent reads.
  outcome.peakMiB = peakMiB([&] {
    auto pages = PDFToSVG::convert(bytes, 60);
    uint64_t figures[2] = {pages.size(), 0};
    // get_ref looks at the string in place; a copy of each SVG would add to the very peak being
    // measured.
    for (const auto& page : pages) figures[1] += page["svg"].get_ref<const std::string&>().size();
    (void)!write(answer[1], figures, sizeof figures);
  });
  // The parent's own writing end has to be closed before the read. While it is open the pipe has
  // no end of file, and the read would wait forever for a child that died without writing.
  close(answer[1]);
  uint64_t figures[2];
  if (read(answer[0], figures, sizeof figures) == sizeof figures) {
    outcome.pages = int(figures[0]);
    outcome.svgBytes = figures[1];
  }
  close(answer[0]);
  return outcome;
}

// `file` is a function so that a text of many megabytes is built by the test that needs it, not
// when the tests are listed. The page range is inclusive; the memory and SVG limits have to be
// stayed under.
struct HostileFile {
  const char* label;
  std::function<std::string()> file;
  int minPages, maxPages;
  double budgetMiB;
  uint64_t svgBytes = uint64_t{16} << 20;
};

// The table is built once and kept until the process ends, since the range of cases, the test
// names and the tests all refer to it. `page3` is static so that lambdas without captures can use
// it.
const std::vector<HostileFile>& hostileFiles() {
  static const std::string page3 = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
  // In the page range, 0, 0 demands a refusal and 1, 1 a conversion, while 0, 1 accepts either as
  // long as the memory holds. An upper bound of 60 is the page limit convertMeasured passes to the
  // converter.
  static const auto* cases = new std::vector<HostileFile>{
      {"page tree nested 100,000 deep", [] { return deepTree(100'000); }, 0, 0, 150},
      {"page tree nested 60 deep", [] { return deepTree(60); }, 1, 1, 50},
      {"page tree nested 100,000 deep in one object",
       [] {
         // The nodes are direct values inside the catalog, so the depth is met while a single
         // object is parsed, not while the page tree is walked from object to object.
         std::string tree = repeated("<< /Type /Pages /Kids [", 100'000) + repeated("] >>", 100'000);
         return rawPdf({"<< /Type /Catalog /Pages " + tree + " >>"});
       },
       0, 0, 100},
      {"one page named a million times",
       [] { return rawPdf({kCatalog, "<< /Type /Pages /Kids [" + repeated("3 0 R ", 1'000'000) + "] >>", page3}); },
       0, 60, 200},
      {"a node among its own kids",
       [] { return rawPdf({kCatalog, "<< /Type /Pages /Kids [2 0 R 3 0 R 2 0 R] >>", page3}); }, 1, 1, 50},
      {"direct kids",
       [] {
         // These pages have no object numbers of their own and share the content that follows as
         // object 3, so kPage, which names object 4, does not fit.
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [" +
                                      repeated("<< /Type /Page /MediaBox [0 0 10 10] /Contents 3 0 R >> ", 5) + "] >>",
                        streamText("", "0 0 m 5 5 l S")});
       },
       5, 5, 50},
      {"200,000 direct kids",
       [] {
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [" +
                                      repeated("<< /Type /Page /MediaBox [0 0 10 10] >> ", 200'000) + "] >>"});
       },
       0, 60, 200},
      {"cross-reference stream inflating to 256 MiB",
       [] { return packedPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent}, 0, {},
                              deflated("", std::string(1 << 16, '\0'), 4096, "")); },
       0, 1, 150},
      {"object stream inflating to an array of 20 million zeros",
       [] {
         // The header `2 0 ` is four bytes, hence /First 4, and puts object 2 at the start of what
         // follows. The `null` in the object list keeps number 2 taken, so that the stream comes
         // out as object 5. The zeros alone are 40 MB of text.
         std::string packed = streamText("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                                     deflated("2 0 << /Type /Pages /Kids [3 0 R] /Big [", "0 ", 20'000'000, "] >>"));
         return packedPdf({kCatalog, "null", kPage, kContent, packed}, 5, {2});
       },
       0, 1, 150},
      {"content stream inflating to 256 MiB",
       [] {
         // 65,536 spaces 4,096 times over are 256 MiB. The path stands before them and the minimum
         // is one page, so a converter that gives up on the whole file because of the padding
         // fails here.
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage,
                        streamText("/Filter /FlateDecode", deflated("0 0 m 5 5 l S ", std::string(1 << 16, ' '), 4096, ""))});
       },
       1, 1, 200},
      {"a media box of three million numbers",
       [] {
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10 " + repeated("0 ", 3'000'000) + "] >>"});
       },
       0, 1, 150},
      {"a stream length that is an array of three million numbers",
       [] {
         // A stream cannot be read without its length, so object 5 is loaded, array and all, on
         // the way to the page's content.
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage,
                        "<< /Length 5 0 R >>\nstream\n0 0 m 5 5 l S\nendstream", "[" + repeated("0 ", 3'000'000) + "]"});
       },
       0, 1, 150},
      {"stream lengths that are streams, 50,000 in a chain",
       [] {
         // Reading object 4 needs the length in object 5, itself a stream whose length is in
         // object 6, and so on through 50,003. The chain ends at object 50,004 with 13, the true
         // length of `0 0 m 5 5 l S`.
         std::vector<std::string> objects{kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage};
         for (int i = 4; i < 50'004; ++i) {
           objects.push_back("<< /Length " + std::to_string(i + 1) + " 0 R >>\nstream\n0 0 m 5 5 l S\nendstream");
         }
         objects.push_back("13");
         return rawPdf(objects);
       },
       0, 1, 150},
      {"an encryption dictionary of three million numbers",
       [] {
         // The trailer names object 5 as the encryption dictionary. It is needed to open the file
         // at all, before any page is asked for, so its size has to be judged that early.
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent,
                        "<< /Filter /Standard /V 1 /R 2 /P -4 /O (x) /U (x) /Big [" + repeated("0 ", 3'000'000) + "] >>"},
                       "/Encrypt 5 0 R");
       },
       0, 1, 150},
      {"an encryption dictionary nested 100,000 deep",
       [] {
         // The same route with depth in place of length: a parser that calls itself for each
         // bracket would need 100,000 nested calls.
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent,
                        "<< /Filter /Standard /V 1 /R 2 /P -4 /O (x) /U (x) /Big " + repeated("[", 100'000) +
                            repeated("]", 100'000) + " >>"},
                       "/Encrypt 5 0 R");
       },
       0, 1, 150},
      {"a catalog of three million numbers",
       [] {
         return rawPdf({"<< /Type /Catalog /Pages 2 0 R /Big [" + repeated("0 ", 3'000'000) + "] >>",
                        "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent});
       },
       0, 1, 150},
      {"a page tree root of three million numbers",
       [] {
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Big [" + repeated("0 ", 3'000'000) + "] >>", kPage,
                        kContent});
       },
       0, 1, 150},
      {"a trailer of three million numbers",
       [] {
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent},
                       "/Big [" + repeated("0 ", 3'000'000) + "]");
       },
       0, 1, 150},
      {"a catalog packed beside an array of three and a half million numbers",
       [] {
         // The catalog is 33 bytes and a space follows it, so the array starts at offset 34 and
         // the header reads `1 0 6 34 `, nine bytes, which gives /First 9. Object 1 is small by
         // itself, but fetching it means inflating the stream that also holds object 6.
         std::string head = "1 0 6 " + std::to_string(kCatalog.size() + 1) + " ";
         std::string packed = streamText("/Type /ObjStm /N 2 /First " + std::to_string(head.size()) + " /Filter /FlateDecode",
                                     deflated(head + kCatalog + " [", "0 ", 3'500'000, "]"));
         return packedPdf({"null", "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent, packed, "null"}, 5, {1, 6});
       },
       0, 1, 150},
      {"an encryption dictionary packed beside an array of three and a half million numbers",
       [] {
         // Here the small neighbour is the encryption dictionary, object 6, which the trailer
         // names. The offset of object 7 is one more than the dictionary's size, to step over the
         // space before the bracket.
         std::string encrypt = "<< /Filter /Standard /V 1 /R 2 /P -4 /O (x) /U (x) >>";
         std::string head = "6 0 7 " + std::to_string(encrypt.size() + 1) + " ";
         std::string packed = streamText("/Type /ObjStm /N 2 /First " + std::to_string(head.size()) + " /Filter /FlateDecode",
                                     deflated(head + encrypt + " [", "0 ", 3'500'000, "]"));
         return packedPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent, packed, "null", "null"}, 5,
                          {6, 7}, "", "", "/Encrypt 6 0 R");
       },
       0, 1, 150},
      {"cross-reference stream of LZW codes decoding to 300 MB",
       [] {
         // Forty runs of 7,370,880 zeros are 294,835,200 bytes, which the label rounds up.
         return packedPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent}, 0, {}, lzwZeros("", 40),
                          "/LZWDecode");
       },
       0, 1, 150},
      {"cross-reference stream of run-length codes decoding to 300 MB",
       [] {
         // 2,400,000 runs of 128 bytes are 307,200,000 bytes, from 4.8 MB of codes.
         return packedPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent}, 0, {},
                          runLengthZeros(2'400'000), "/RunLengthDecode");
       },
       0, 1, 150},
      {"object stream of LZW codes decoding to 300 MB",
       [] {
         // A zero byte is white space in PDF, so the dictionary is well formed and the flood
         // begins behind it.
         std::string packed = streamText("/Type /ObjStm /N 1 /First 4 /Filter /LZWDecode",
                                     lzwZeros("2 0 << /Type /Pages /Kids [3 0 R] >> ", 40));
         return packedPdf({kCatalog, "null", kPage, kContent, packed}, 5, {2});
       },
       0, 1, 150},
      {"content stream of LZW codes decoding to 300 MB",
       [] {
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage,
                        streamText("/Filter /LZWDecode", lzwZeros("0 0 m 5 5 l S ", 40))});
       },
       1, 1, 200},
      {"LZW rows of 200 million columns",
       [] {
         // The cost is declared rather than sent: 200,000,000 columns, at the default of one 8-bit
         // component, make a row of 200 MB. A buffer filled for one such row would already break
         // the 150 MiB budget.
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage,
                        streamText("/Filter /LZWDecode /DecodeParms << /Predictor 12 /Columns 200000000 >>",
                               lzwZeros("\0000 0 m 5 5 l S", 0))});
       },
       0, 1, 150},
      {"an object stream hiding an array of three million numbers behind endobj",
       [] {
         // `endobj ` is seven bytes, so offset 7 puts object 2 right at the bracket. A count that
         // starts at the beginning of the data and stops at `endobj` would miss the array.
         std::string packed = streamText("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                                     deflated("2 7 endobj [", "0 ", 3'000'000, "]"));
         return packedPdf({kCatalog, "null", kPage, kContent, packed}, 5, {2});
       },
       0, 1, 150},
      {"an object stream holding a million numbers behind a broken hex string",
       [] {
         // The hex string breaks off at `z`, so the numbers after it are a million items of the
         // array. Taking everything up to the next `>` for one string would count almost nothing.
         std::string packed = streamText("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                                         deflated("2 0 [<z ", "0 ", 1'000'000, ">]"));
         return packedPdf({kCatalog, "null", kPage, kContent, packed}, 5, {2});
       },
       0, 1, 150},
      {"21 objects listed at one array of 200,000 numbers",
       [] {
         // Object 2 and objects 6 to 25 all get offset 0, so each of the 21 is the same array.
         // Held separately they come to 4.2 million numbers from 400 KB of inflated text.
         std::string head = "2 0 ";
         std::vector<std::string> objects{kCatalog, "null", kPage, kContent, ""};
         std::vector<int> listed{2};
         for (int n = 6; n <= 25; ++n) {
           head += std::to_string(n) + " 0 ";
           objects.push_back("null");
           listed.push_back(n);
         }
         // Object 5 was left blank above because /First depends on the finished header.
         objects[4] = streamText("/Type /ObjStm /N 21 /First " + std::to_string(head.size()) + " /Filter /FlateDecode",
                                 deflated(head + "[", "0 ", 200'000, "]"));
         return packedPdf(objects, 5, listed);
       },
       0, 1, 150},
      {"an encryption dictionary packed with 20 objects listed at one array of 200,000 numbers",
       [] {
         // A bracket at each end and 200,000 times `0 ` make 400,002 bytes. A space follows, so
         // object 6, the encryption dictionary, starts at 400,003, while objects 7 to 26 are all
         // listed at offset 0, the array.
         const size_t arrayBytes = 2 + 2 * 200'000;
         std::string head;
         std::vector<std::string> objects{kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent, ""};
         std::vector<int> listed;
         for (int n = 6; n <= 26; ++n) {
           head += std::to_string(n) + (n == 6 ? " " + std::to_string(arrayBytes + 1) + " " : " 0 ");
           objects.push_back("null");
           listed.push_back(n);
         }
         objects[4] = streamText("/Type /ObjStm /N 21 /First " + std::to_string(head.size()) + " /Filter /FlateDecode",
                                 deflated(head + "[", "0 ", 200'000, "] << /Filter /Standard /V 1 /R 2 /P -4 /O (x) /U (x) >>"));
         return packedPdf(objects, 5, listed, "", "", "/Encrypt 6 0 R");
       },
       0, 1, 150},
      {"an object listed inside a string that hides an array of three million numbers",
       [] {
         // Read from offset 0 the data is one harmless string, but the header lists object 2 at
         // offset 1, just inside the parenthesis, where an array begins.
         std::string packed = streamText("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                                         deflated("2 1 ( [", "0 ", 3'000'000, "] )"));
         return packedPdf({kCatalog, "null", kPage, kContent, packed}, 5, {2});
       },
       0, 1, 150},
      {"an array of three million numbers behind a closer it does not match",
       [] {
         // Neither the `>>` nor the `endobj` closes the array, so the numbers after them still
         // belong to it. The page takes its media box from object 5, which makes the parser read
         // it.
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R /Contents 4 0 R >>", kContent,
                        "[ >> endobj " + repeated("0 ", 3'000'000) + "]"});
       },
       0, 1, 150},
      {"a trailer of three million numbers split by vertical tabs",
       [] {
         // The vertical tab separates the numbers, so the trailer holds three million items. A
         // count that did not split there would see one long word.
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent},
                       "/Big [" + repeated("0\v", 3'000'000) + "]");
       },
       0, 1, 150},
      {"cross-reference stream of eight million one-byte entries",
       [] {
         // The plain cross-reference table is cut off and a stream, object 5, is written where it
         // began, so `xrefAt` is both the cut and the new startxref value.
         std::string objects = rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent});
         size_t xrefAt = objects.find("xref\n");
         std::string file = objects.substr(0, xrefAt);
         // 127 blocks of 65,536 bytes are 8,323,072, the /Size below. /W [0 1 0] gives an entry
         // one byte, so each byte of the inflated data is a whole entry.
         std::string entries = deflated("", std::string(1 << 16, '\x09'), 127, "");
         file += "5 0 obj\n" +
                 streamText("/Type /XRef /Size 8323072 /W [0 1 0] /Root 1 0 R /Filter /FlateDecode", entries) +
                 "\nendobj\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
         return file;
       },
       0, 1, 150},
      {"a media box named through 100,000 references in a chain",
       [] {
         // Objects 5 to 100,004 each hold a reference to the next one and nothing else; object
         // 100,005 is the box itself. Following the chain by recursion would take one call for
         // each reference.
         std::vector<std::string> objects{kCatalog, "<< /Type /Pages /Kids [3 0 R] >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R /Contents 4 0 R >>", kContent};
         for (int i = 5; i < 100'005; ++i) objects.push_back(std::to_string(i + 1) + " 0 R");
         objects.push_back("[0 0 10 10]");
         return rawPdf(objects);
       },
       0, 1, 150},
      {"a stream length named through 100,000 references in a chain",
       [] {
         // The same chain behind a stream's length, which is followed while the stream is read and
         // not when the page's box is looked up. It ends in 13, the true length.
         std::vector<std::string> objects{kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage,
                                          "<< /Length 5 0 R >>\nstream\n0 0 m 5 5 l S\nendstream"};
         for (int i = 5; i < 100'005; ++i) objects.push_back(std::to_string(i + 1) + " 0 R");
         objects.push_back("13");
         return rawPdf(objects);
       },
       0, 1, 150},
      {"60 MB of filled squares",
       [] {
         // A line is 13 bytes, so 4,600,000 of them are 59.8 MB. The squares are really drawn,
         // hence the SVG limit of 128 MiB in place of the default 16.
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage,
                        streamText("/Filter /FlateDecode", deflated("", "0 0 1 1 re f\n", 4'600'000, ""))});
       },
       1, 1, 250, uint64_t{128} << 20},
      {"500,000 clips saved",
       [] {
         // No `Q` ever follows, so the saved states pile up, and each round sets a clip after its
         // save. Sharing one clip between saves is therefore not enough to keep this small.
         return rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage,
                        streamText("/Filter /FlateDecode", deflated("", "q 0 0 100 100 re W n\n", 500'000, ""))});
       },
       1, 1, 300},
      {"a cross-reference that is not where the file says",
       [] {
         // The search goes from the end, and adding 10 skips `startxref` and its newline to reach
         // the digits. 99999 lies beyond the end of this small file, yet the page must still be
         // converted, so the objects have to be found without the table.
         std::string file = rawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", kPage, kContent});
         size_t at = file.rfind("startxref\n") + 10;
         return file.replace(at, file.find('\n', at) - at, "99999");
       },
       1, 1, 50},
      {"3 million objects without a usable cross-reference",
       [] {
         // The catalog, tree and page are sound, but no table says where they are. Objects 4 to
         // 3,000,003 are there to make a search through the file expensive, and the file has to be
         // refused.
         std::string file = "%PDF-1.4\n1 0 obj\n" + kCatalog + "\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] >>\n" +
                            "endobj\n3 0 obj\n" + kPage + "\nendobj\n";
         for (int i = 4; i < 3'000'004; ++i) file += std::to_string(i) + " 0 obj\n0\nendobj\n";
         return file + "trailer\n<< /Root 1 0 R >>\nstartxref\n99999\n%%EOF\n";
       },
       0, 0, 150},
      {"a form drawing itself three times a level on 60 pages", [] { return selfDrawingForm(); }, 60, 60, 300},
      {"the same form in three corners", [] { return selfDrawingForm(kCorners); }, 60, 60, 300, uint64_t{64} << 20},
  };
  return *cases;
}

// One test a file: several take many seconds under the sanitizers.
class HostileFiles : public ::testing::TestWithParam<size_t> {};

// The lower bound on the peak catches a measurement that failed, since -1 would pass the upper
// one. The same goes for the page count, whose minimum is never below 0.
TEST_P(HostileFiles, AreRefusedOrConvertedWithinMemory) {
  const HostileFile& c = hostileFiles().at(GetParam());
  Outcome outcome = convertMeasured(c.file());
  EXPECT_GE(outcome.peakMiB, 0) << c.label;
  EXPECT_LT(outcome.peakMiB, c.budgetMiB) << c.label;
  EXPECT_GE(outcome.pages, c.minPages) << c.label;
  EXPECT_LE(outcome.pages, c.maxPages) << c.label;
  EXPECT_LT(outcome.svgBytes, c.svgBytes) << c.label;
}

// The parameter is an index into the table, and the label supplies the name. Google Test does not
// accept two equal names in a suite, so labels must still differ once caseName has converted them.
INSTANTIATE_TEST_SUITE_P(Limits, HostileFiles, ::testing::Range(size_t(0), hostileFiles().size()),
                         [](const ::testing::TestParamInfo<size_t>& c) {
                           return vd::test::caseName(hostileFiles()[c.param].label);
                         });

// A form drawn again in the state of an earlier drawing refers to that drawing; one drawn elsewhere
// is drawn in full.
TEST(Limits, FormDrawnAgainReferencesItsFirstDrawing) {
  // `paths` counts what is shown rather than what is written: in the first case one path element
  // and one reference to it make 2. The other cases change the position and the stroke colour, and
  // either is enough to have the form written out again.
  const struct {
    const char* content;
    const char* elements;
    int paths;
  } cases[] = {
      {"/Fm1 Do /Fm1 Do", "<g id=\"fm1\"><path d=\"M10 792L0 792\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/></g>\n"
                          "<use href=\"#fm1\"/>", 2},
      {"/Fm1 Do 1 0 0 1 5 0 cm /Fm1 Do",
       "<path d=\"M10 792L0 792\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n"
       "<path d=\"M15 792L5 792\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>", 2},
      {"/Fm1 Do 1 0 0 RG /Fm1 Do",
       "<path d=\"M10 792L0 792\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n"
       "<path d=\"M10 792L0 792\" fill=\"none\" stroke=\"#FF0000\" stroke-width=\"1\"/>", 2},
  };
  for (const auto& c : cases) {
    PdfFixture one;
    // The form ends where it began, so that the next drawing starts from the same point.
    std::string f = one.stream("<< /Subtype /Form /BBox [0 0 100 100] >>", "10 0 m 0 0 l S");
    one.page(c.content, "<< /XObject << /Fm1 " + f + " >> >>");
    auto pages = PDFToSVG::convert(one.bytes(), 60);
    ASSERT_EQ(pages.size(), 1u) << c.content;
    EXPECT_EQ(body(pages[0]), c.elements) << c.content;
    EXPECT_EQ(pages[0]["paths"], c.paths) << c.content;
  }

  // Nested forms drawn again: the outer group encloses the inner one and both close in order.
  auto records = PDFToSVG::convert(selfDrawingForm(), 1);
  // The forms nest 12 deep, so the sum is 1 + 3 + 9 + ... + 3^11 = (3^12 - 1) / 2 = 265,720 paths,
  // though the SVG holds just twelve path elements.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["paths"], (531441 - 1) / 2);  // one path a drawing, 3^(d-1) drawings at depth d
  std::string svg = body(records[0]);
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  // The first drawing at each depth below the top is drawn twice more from its group.
  EXPECT_EQ(count("<path"), 12u);
  // The page draws the top form once, so it needs no group. The 11 depths below it have one group
  // each, and two references to each group make 22.
  EXPECT_EQ(count("<g id="), 11u);
  EXPECT_EQ(count("</g>"), 11u);
  EXPECT_EQ(count("<use"), 22u);
  EXPECT_LT(svg.find("<g id=\"fm11\">"), svg.find("<g id=\"fm1\">"));  // the outermost, referenced last, opens first
}

// Past the page's budget of form drawings the rest are left out, and the caller hears of it.
TEST(Limits, RunawayFormsEndWithANote) {
  // With kCorners each drawing has its own place and none can stand in for another, so the budget
  // runs out on both pages, with one note for each page.
  std::vector<std::string> notes;
  auto pages = PDFToSVG::convert(selfDrawingForm(kCorners), 2, notes);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].rfind("Page 1: forms drawn more than ", 0), 0u) << notes[0];
  EXPECT_EQ(notes[1].rfind("Page 2: ", 0), 0u) << notes[1];
  // Drawn in the same place the form is mostly references and stays within the budget, so no note
  // is added. The size of 2 also shows that notes from an earlier call are kept.
  EXPECT_TRUE(PDFToSVG::convert(selfDrawingForm(), 1, notes).size() == 1 && notes.size() == 2);
}

TEST(Limits, PredictorsAreUndone) {
  using files::Prediction;
  using files::Unpredictor;
  // A Prediction gives the predictor, the components of a pixel, the bits of each and the columns.
  // Under 12 the first byte of a row picks its filter. In the average case the second row starts
  // with 1 + (0 + 4) / 2 = 3 and goes on with 1 + (3 + 6) / 2 = 5, rounding down.
  const struct {
    const char* label;
    Prediction p;
    std::string data;
    std::string rows;
  } cases[] = {
      {"none", {1, 1, 8, 3}, "\1\2\3", "\1\2\3"},
      {"PNG none and sub", {12, 1, 8, 3}, std::string("\0\1\2\3\1\1\1\1", 8), "\1\2\3\1\2\3"},
      {"PNG up", {12, 1, 8, 2}, std::string("\0\5\6\2\1\1", 6), "\5\6\6\7"},
      {"PNG average", {12, 1, 8, 2}, std::string("\0\4\6\3\1\1", 6), "\4\6\3\5"},
      {"PNG paeth", {12, 1, 8, 2}, std::string("\0\4\6\4\1\1", 6), "\4\6\5\7"},
      {"PNG sub, two bytes a pixel", {12, 2, 8, 2}, std::string("\1\1\2\1\1", 5), "\1\2\2\3"},
      {"PNG partial last row", {12, 1, 8, 3}, std::string("\0\1\2\3\2\1", 6), "\1\2\3\2"},
      {"TIFF 8 bits", {2, 1, 8, 3}, "\1\1\1\2\2\2", "\1\2\3\2\4\6"},
      {"TIFF 16 bits", {2, 1, 16, 2}, std::string("\0\xff\0\1", 4), std::string("\0\xff\1\0", 4)},
  };
  for (const auto& c : cases) {
    auto unpredictor = Unpredictor::make(c.p);
    ASSERT_TRUE(unpredictor) << c.label;
    std::string out;
    // Fed a byte at a time, as the inflater may hand it over.
    for (char byte : c.data) unpredictor->feed(std::string_view(&byte, 1), out);
    // The partial row comes out here: its data ends after one of three columns, so no full row
    // ever triggers it.
    unpredictor->finish(out);
    EXPECT_EQ(out, c.rows) << c.label;
  }
  // Refused before any data is seen: 4-bit TIFF samples, an unknown predictor, a row of 2^40
  // columns, 3-bit samples and a pixel without components.
  for (Prediction p : {Prediction{2, 1, 4, 8}, Prediction{7, 1, 8, 1}, Prediction{12, 1, 8, int64_t{1} << 40},
                       Prediction{12, 1, 3, 1}, Prediction{12, 0, 8, 1}}) {
    EXPECT_FALSE(Unpredictor::make(p)) << p.predictor << " " << p.bitsPerComponent << " " << p.columns;
  }
}

// Fed a byte at a time, as qpdf may hand the data over; nothing once the data is broken.
template <typename Decoder>
std::optional<std::string> decodedBytewise(Decoder decoder, std::string_view data) {
  // The decoder is taken by value, so each case starts from a fresh state. Output gathered before
  // a failure is dropped, so a broken stream compares equal to nullopt and not to its readable
  // beginning.
  std::string out;
  for (char byte : data) {
    if (!decoder.feed(std::string_view(&byte, 1), out)) return std::nullopt;
  }
  decoder.finish(out);
  return out;
}

TEST(Limits, DecodersExpandPieceByPiece) {
  using files::Ascii85Decoder;
  using files::AsciiHexDecoder;
  using files::LzwDecoder;
  using files::RunLengthDecoder;
  // The expected length is added up apart from lzwZeros: one zero for the first code, then entry +
  // 2 for each table entry from 258 to 4095, which comes to 7,370,880.
  size_t zeros = 1;
  for (size_t entry = 0; 258 + entry <= 4095; ++entry) zeros += entry + 2;
  // The two broken LZW cases read as the codes 256, 65, 300 and 256, 258. In the first the next
  // entry would be 258, so 300 does not exist; in the second no code precedes 258 from which the
  // entry could be made.
  const struct {
    const char* label;
    std::optional<std::string> decoded, expected;
  } cases[] = {
      {"LZW", decodedBytewise(LzwDecoder(), "\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01"), "-----A---B"},
      {"LZW filling its table", decodedBytewise(LzwDecoder(), lzwZeros("ab", 1)), "ab" + std::string(zeros, '\0')},
      {"LZW code past the table", decodedBytewise(LzwDecoder(), "\x80\x10\x65\x80"), std::nullopt},
      {"LZW entry first after a clear", decodedBytewise(LzwDecoder(), "\x80\x40\x80"), std::nullopt},
      {"run-length", decodedBytewise(RunLengthDecoder(), "\x02" "abc\xfdx\x80zz"), "abcxxxx"},
      {"ASCII hex, odd last digit", decodedBytewise(AsciiHexDecoder(), "61 62\n6>zz"), "ab`"},
      {"ASCII hex, no digit", decodedBytewise(AsciiHexDecoder(), "6g"), std::nullopt},
      {"ASCII base-85", decodedBytewise(Ascii85Decoder(), "87cURD_*#TDfTZ)~>"), "Hello, world"},
      {"ASCII base-85 zeros and a partial group", decodedBytewise(Ascii85Decoder(), "z@:E^~>"),
       std::string("\0\0\0\0abc", 7)},
      {"ASCII base-85, no digit", decodedBytewise(Ascii85Decoder(), "87c{"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decoded, c.expected) << c.label;
}

// The text pass before qpdf reads a file: arrays and dictionaries are counted whole, stream data
// and strings are not, and one left open runs on.
TEST(Limits, WrittenItemsAreCountedPerOutermostObject) {
  // The limit is 4 and the container counts as an item: `[1 2 3]` is 4 and passes, `[1 2 3 4]` is
  // 5 and does not. Dictionary keys count too, and a value without a key counts twice, so `<< 1 2
  // >>` is 5.
  const struct {
    const char* text;
    bool within;
  } cases[] = {
      {"[1 2 3]", true},
      {"[1 2 3 4]", false},
      {"[1 2] [3 4] [5 6] 7 8 9 10 11", true},
      {"<< /A << /B [1 2] >> >>", false},
      {"1 0 obj << /Length 12 >> stream\n[1 2 3 4 5 6]\nendstream endobj", true},
      {"(a [ b \\) [) [1] <5b5b5b5b5b> [2]", true},
      {"% [1 2 3 4 5\n[1]", true},
      {"[1 2 endobj 2 0 obj 3", false},
      {"[1 stream 2 3 endstream]", false},
      {"\xff[[[[[ %PDF-1.7\n[1]", true},
      // Split as qpdf splits them: a hex string ends at its first stray character, a vertical tab is
      // space, and closers that match nothing open are nulls inside what is.
      {"[<0a 1b> 1 2]", true},
      {"[<z 1 2 3 4>]", false},
      {"[1\v2\v3\v4]", false},
      {"[ >> 1 2 3]", false},
      {"<< /A ] 1 2 >>", false},
      {"[{ } ) 1]", false},
      {"<< 1 2 >>", false},
      {"<< /A 1 0 R >>", true},
  };
  for (const auto& c : cases) EXPECT_EQ(files::writtenItemsWithin(c.text, 4), c.within) << c.text;
}

// What qpdf's parser holds after reading one object from the start of `text`, and where it
// stopped; nothing when it found no object.
struct Parsed {
  uint64_t items;
  size_t end;
};

// An object counts as one, a key as one more: `<< /A [1] >>` is 1 + 1 + 2 = 4. The test for a
// reference comes first because asking a reference whether it is an array would resolve it, while
// the parser holds just the reference.
uint64_t heldItems(QPDFObjectHandle object) {
  uint64_t items = 1;
  if (object.isIndirect()) return items;
  if (object.isArray()) {
    for (auto& element : object.getArrayAsVector()) items += heldItems(element);
  } else if (object.isDictionary()) {
    for (auto& key : object.getKeys()) items += 1 + heldItems(object.getKey(key));
  }
  return items;
}

// `text` is a copy because the Buffer points into its bytes without owning them, and they must
// last until parsing is done. The one QPDF is kept for all calls, as the owner that references in
// the texts need. Its warnings are off since most of the texts are malformed.
std::optional<Parsed> qpdfParses(std::string text) {
  static QPDF* context = [] {
    auto* qpdf = new QPDF();
    qpdf->emptyPDF();
    qpdf->setSuppressWarnings(true);
    return qpdf;
  }();
  Buffer buffer(reinterpret_cast<unsigned char*>(text.data()), text.size());
  auto input = std::make_shared<BufferInputSource>("text", &buffer);
  QPDFTokenizer tokenizer;
  bool empty = false;
  try {
    QPDFObjectHandle object = QPDFObjectHandle::parse(input, "text", tokenizer, empty, nullptr, context);
    if (empty) return std::nullopt;
    return Parsed{heldItems(object), size_t(input->tell())};
  } catch (...) {
    return std::nullopt;
  }
}

// Texts made of the tokens qpdf's tokeniser and parser treat in their own ways, each read as one
// object by qpdf and by the guard's reader: the guard never counts fewer items, nor ends sooner.
TEST(Limits, AnObjectIsCountedAsQpdfParsesIt) {
  const std::vector<std::string> pieces = {
      "[", "]", "<<", ">>", "<", ">", "(", ")", "{", "}", "0", "12", "-3", "+4", "1.5", "/N", "/", "z", "R",
      "endobj", "stream", "%c\n", "\\", " ", "/K 1 0 R", "5 0 R 7", "\n", "\r", "\v", "\f", std::string(1, '\0'), "<0 a", "(x)",
      "<ab>", "0 0 R"};
  // The fixed seed and the plain `%` give the same texts on each run and with each standard
  // library, which the library's distributions would not, so a failure can be repeated.
  std::mt19937 random(41);
  int compared = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (int n = int(random() % 24) + 1; n > 0; --n) {
      text += pieces[random() % pieces.size()];
      // Half of the pieces get no space after them, so that neighbours run together into tokens
      // that are not in the list.
      if (random() % 2) text += ' ';
    }
    auto parsed = qpdfParses(text);
    if (!parsed) continue;
    ++compared;
    files::WrittenObject ours = files::writtenObject(text, 0, 1000);
    // Where the text holds no token at all, qpdf reads a null.
    EXPECT_GE(std::max<uint64_t>(ours.items, 1), parsed->items) << testing::PrintToString(text);
    // Stopping sooner than qpdf would leave items behind that point uncounted, so the end matters
    // as much as the count.
    EXPECT_GE(ours.end, parsed->end) << testing::PrintToString(text);
  }
  // Rounds in which qpdf finds no object are skipped, so this makes sure that more than half of
  // the 4,000 were really compared.
  EXPECT_GT(compared, 2000);
}

TEST(Limits, ObjectStreamHeadersAreReadAsQpdfReadsThem) {
  using Entries = std::vector<std::pair<int, int64_t>>;
  // `count` is the number of objects the stream claims to hold, two integers for each; with 0
  // nothing is read and the list is empty, which is not the same as a refusal. A negative offset
  // is passed on, while 2147483648, one past the largest 32-bit int, is refused.
  const struct {
    const char* data;
    int64_t count;
    std::optional<Entries> entries;
  } cases[] = {
      {"1 0 2 5 [", 2, Entries{{1, 0}, {2, 5}}},
      {"% a comment\n+1 -3", 1, Entries{{1, -3}}},
      {"1 0 [", 0, Entries{}},
      {"1 0 2", 2, std::nullopt},
      {"1.0 0", 1, std::nullopt},
      {"+-1 0", 1, std::nullopt},
      {"1 2147483648", 1, std::nullopt},
      {"99999999999999999999 0", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = files::packedEntries(c.data, c.count);
    std::optional<Entries> entries;
    // The list is created before the loop, so that a header read with no entries stays distinct
    // from one that was refused.
    if (read) {
      entries.emplace();
      for (const auto& entry : *read) entries->emplace_back(entry.number, entry.offset);
    }
    EXPECT_EQ(entries, c.entries) << c.data;
  }
}

// A stream's indirect /Length is read with the stream, so the guard reads it first.
TEST(Limits, ObjectTextGivesAStreamsIndirectLength) {
  // `<< /Length 5 0 R >>` counts 3: the dictionary, the key and the reference. `length` is set
  // when the word `stream` follows and the last /Length of the outermost dictionary is a
  // reference. Both of two equal keys are counted, which gives 5.
  const struct {
    const char* text;
    uint64_t items;
    std::optional<QPDFObjGen> length;
  } cases[] = {
      {"<< /Length 5 0 R >>\nstream\n[1 2 3]", 3, QPDFObjGen(5, 0)},
      {"<< /Length 5 0 R >>\nendobj [1 2 3]", 3, std::nullopt},
      {"<< /Length 5 /Length 6 1 R >> stream", 5, QPDFObjGen(6, 1)},
      {"<< /Length 6 0 R /Length 7 >> stream", 5, std::nullopt},
      {"<< /Length % said twice\n 6 0 R >> stream", 3, QPDFObjGen(6, 0)},
      {"<< /A << /Length 5 0 R >> >> stream", 5, std::nullopt},
      // A value where a key belongs is filed under a key qpdf makes up.
      {"<< 1 2 3 >> endobj", 7, std::nullopt},
      // An array read on past a closer that is not its own, and past the word that would end it.
      {"[ >> endobj 1 2 3 ] endobj", 6, std::nullopt},
      {"[ { } 1 ] endobj", 4, std::nullopt},
  };
  for (const auto& c : cases) {
    files::ObjectText read = files::readObjectText(c.text, 100);
    EXPECT_EQ(read.items, c.items) << c.text;
    EXPECT_EQ(read.length, c.length) << c.text;
  }
}

// A stream qpdf decodes for itself while it opens a file is counted when its header makes it an
// object stream: each object the header can list may start anywhere, inside a string or a comment
// too, and read what follows.
TEST(Limits, PackedItemsAreCountedInObjectStreamsOnly) {
  // `[]` passes behind one pair of header numbers and fails behind two, as each listed object may
  // read it again. Data that does not begin with two integers is no object stream, so the array of
  // six numbers behind binary bytes passes.
  const struct {
    std::string data;
    bool within;
  } cases[] = {
      {"1 0 [1 2]", true},
      {"1 0 [1 2 3]", false},
      {"1 0 []", true},
      {"1 0 2 0 []", false},
      {"% c\n1 0 [1]", false},
      {"1 0 (a [1 2])", false},
      {"1 (0) [1 2 3]", true},
      {std::string("\0\1\0\0\0\x0f\0[1 2 3 4 5 6]", 20), true},
      {"1 0 endobj [1 2]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(files::packedItemsWithin(c.data, 12), c.within) << c.data;
}

// Object streams as a writer makes them, many objects each, convert as they did.
TEST(Limits, ObjectStreamsOfAWriterAreRead) {
  // The 300 small states share the file with an array of 100,000 numbers, so a limit that counts
  // too strictly would refuse an ordinary document here.
  PdfFixture pdf;
  std::string states;
  for (int i = 0; i < 300; ++i) states += "/G" + std::to_string(i) + " " + pdf.object("<< /LW 2 >>") + " ";
  std::string big = pdf.object("[" + repeated("0 ", 100'000) + "]");
  pdf.page("/G7 gs 0 0 m 5 5 l S", "<< /ExtGState << " + states + " >> /Big " + big + " >>");
  std::string bytes = pdf.packedBytes();
  // Without object streams in the file, the rest would pass while testing nothing of them.
  ASSERT_NE(bytes.find("/ObjStm"), std::string::npos);
  auto pages = PDFToSVG::convert(bytes, 60);
  ASSERT_EQ(pages.size(), 1u);
  // The width 2 comes from the /LW of /G7, so it shows that the state was really fetched and
  // applied.
  EXPECT_NE(body(pages[0]).find("stroke-width=\"2\""), std::string::npos) << body(pages[0]);
}

// Opens wait for a slot: never more than the gate's slots run at once, and every one gets its turn.
TEST(Limits, ConversionGateQueuesTheRest) {
  // Two slots for six threads. `inside`, `most`, `done` and `release` are all guarded by `mutex`.
  files::ConversionGate gate(2);
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0, most = 0, done = 0;
  bool release = false;
  std::vector<std::thread> opens;
  for (int i = 0; i < 6; ++i) {
    opens.emplace_back([&] {
      // The slot is taken before the lock, because a thread waiting for its turn must not block
      // those inside. It is also given back after the lock, so `inside` has already gone down when
      // the next thread enters and never exceeds the slots in use.
      files::ConversionGate::Slot slot(gate);
      std::unique_lock lock(mutex);
      most = std::max(most, ++inside);
      changed.notify_all();
      // The threads stay inside until they are released. If they left at once, they might run one
      // after the other and never show whether the gate holds back a third.
      changed.wait(lock, [&] { return release; });
      --inside;
      ++done;
    });
  }
  {
    // Nobody can leave before `release` is set, so both slots are still taken when running() is
    // read. The block ends before the joins because the waking threads need the mutex, and joining
    // while holding it would hang.
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return inside == 2; });
    EXPECT_EQ(gate.running(), 2);
    release = true;
    changed.notify_all();
  }
  for (auto& t : opens) t.join();
  // Exactly 2 shows both sides: the slots were used at the same time, and none of the four waiting
  // threads got in early.
  EXPECT_EQ(most, 2);
  EXPECT_EQ(done, 6);
  EXPECT_EQ(gate.running(), 0);
}

}  // namespace
}  // namespace vd::test
