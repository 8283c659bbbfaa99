// Builds small PDF files for tests through qpdf's writer: content text and resources in PDF
// syntax go in, the bytes of a complete file come out.
//
//   vd::test::PdfFixture pdf;
//   std::string form = pdf.stream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "0 0 m 5 5 l S");
//   pdf.page("/Fm1 Do", "<< /XObject << /Fm1 " + form + " >> >>");
//   std::string bytes = pdf.bytes();
//
// Objects and streams return the reference text ("5 0 R") to use in later syntax. Broken syntax
// throws (a test's own mistake).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QPDF;

namespace vd::test {

struct FixturePage {
  std::vector<std::string> contents{""};  // one content stream each
  std::string resources = "<< >>";
  // More page entries in PDF syntax; a /MediaBox here replaces the default US Letter box.
  std::string entries;
};

class PdfFixture {
 public:
  PdfFixture();
  ~PdfFixture();
  PdfFixture(const PdfFixture&) = delete;
  PdfFixture& operator=(const PdfFixture&) = delete;

  // An indirect object from PDF syntax; its reference text.
  std::string object(const std::string& syntax);
  // An indirect stream with the given dictionary ("<< ... >>") and data, compressed on writing.
  std::string stream(const std::string& dictionary, const std::string& data);
  // Gives an object made earlier a new value, so objects can refer to each other in a loop.
  void replace(const std::string& reference, const std::string& syntax);
  void page(const std::string& content, const std::string& resources = "<< >>", const std::string& entries = "");
  void page(const FixturePage& page);
  // Sets an entry of the document catalog.
  void catalog(const std::string& key, const std::string& syntax);

  std::string bytes() const;
  // The file with its objects packed into object streams, as most writers now do.
  std::string packedBytes() const;
  // The file encrypted (AES-256) with these passwords.
  std::string encrypted(const std::string& userPassword, const std::string& ownerPassword) const;

 private:
  std::string write(const std::string* user, const std::string* owner, bool objectStreams = false) const;

  std::unique_ptr<QPDF> qpdf_;
};

// A one-page US Letter document.
std::string onePagePdf(const std::string& content, const std::string& resources = "<< >>",
                       const std::string& entries = "");

// A file written byte for byte: object i + 1 is objects[i] (its text between "obj" and "endobj"),
// object 1 is the catalog, and the cross-reference table is correct. For files that qpdf's writer
// would repair or refuse: broken page trees, damaged streams, odd values. `trailerEntries` adds to
// the trailer's /Size and /Root.
std::string rawPdf(const std::vector<std::string>& objects, const std::string& trailerEntries = "");

// `piece` `times` over.
std::string repeated(const std::string& piece, size_t times);

// `head`, `piece` `times` over and `tail`, deflated without holding the inflated text.
std::string deflated(const std::string& head, const std::string& piece, size_t times, const std::string& tail);

// A stream's text as written in a file: the dictionary's entries, its /Length, and the data.
std::string streamText(const std::string& dictionary, const std::string& data);

// Objects 1 to n written in the file, except those `packed` into object stream `streamNumber` (the
// n-th of `packed` at index n of the stream), and a cross-reference stream after them (with
// `xrefDataOverride` given, that data under `xrefFilter`, else plain).
std::string packedPdf(std::vector<std::string> objects, int streamNumber, const std::vector<int>& packed,
                      const std::string& xrefDataOverride = "", const std::string& xrefFilter = "/FlateDecode",
                      const std::string& trailerEntries = "");

}  // namespace vd::test
