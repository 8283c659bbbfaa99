// Writes the benchmark's PDF files into a folder: multi-page documents of the kinds the import meets
// most (plots with long polylines, maps of filled curved shapes under clips, pages of repeated
// symbols drawn as forms). The content is fixed, so runs compare.
//
//   bench_pdf_make folder
//   bench_pdf_make --segments file.pdf   one page of 1 million path segments
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// A small fixed pseudo-random sequence (xorshift), as text numbers with two decimals.
struct Numbers {
  uint64_t state = 88172645463325252ull;
  double next(double range) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state % 1000000) / 1000000.0 * range;
  }
  std::string text(double range) {
    long hundredths = static_cast<long>(next(range) * 100);
    return std::to_string(hundredths / 100) + "." + std::to_string(hundredths % 100);
  }
};

std::string plotPage(Numbers& n) {
  std::string c = "0.5 w 0 0 1 RG ";
  for (int line = 0; line < 8; ++line) {
    c += "50 " + n.text(700) + " m\n";
    for (int i = 0; i < 2500; ++i) c += std::to_string(50 + i / 5) + "." + std::to_string(i % 5 * 2) + " " + n.text(700) + " l\n";
    c += "S\n";
  }
  return c;
}

std::string mapPage(Numbers& n) {
  std::string c;
  for (int shape = 0; shape < 3000; ++shape) {
    if (shape % 100 == 0) c += (shape ? "Q " : "") + std::string("q ") + n.text(300) + " " + n.text(400) + " 300 380 re W n\n";
    c += n.text(1) + " " + n.text(1) + " " + n.text(1) + " rg /A gs " + n.text(600) + " " + n.text(780) + " m ";
    for (int i = 0; i < 4; ++i) c += n.text(600) + " " + n.text(780) + " " + n.text(600) + " " + n.text(780) + " " + n.text(600) + " " + n.text(780) + " c ";
    c += "h f\n";
  }
  return c + "Q\n";
}

std::string symbolPage(Numbers& n) {
  std::string c;
  for (int i = 0; i < 2000; ++i) c += "q 1 0 0 1 " + n.text(590) + " " + n.text(770) + " cm /Sym Do Q\n";
  return c;
}

// One page holding a single stroked path of 1,000,000 segments, a long polyline with every tenth
// segment a curve: the path is held whole until it is painted.
std::string segmentsPage(Numbers& n) {
  std::string c = "0.3 w 0 0.4 0.8 RG\n" + n.text(612) + " " + n.text(792) + " m\n";
  c.reserve(16000000);
  for (int i = 0; i < 1000000; ++i) {
    for (int point = 0; point < (i % 10 == 9 ? 3 : 1); ++point) {
      c += n.text(612);
      c += ' ';
      c += n.text(792);
      c += ' ';
    }
    c += i % 10 == 9 ? "c\n" : "l\n";
  }
  return c + "S\n";
}

void write(const std::string& file, int pages, const std::function<std::string(Numbers&)>& content) {
  QPDF pdf;
  pdf.emptyPDF();
  Numbers numbers;
  QPDFObjectHandle symbol = pdf.newStream("0 0 m 4 0 l 4 4 l 0 4 l h 0.2 w 1 0 0 RG S 2 2 m 3 3 2 4 1 3 c f");
  symbol.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  symbol.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 5 5]"));
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /ExtGState << /A << /ca 0.8 >> >> >>");
  resources.getKey("/ExtGState").replaceKey("/Sym", QPDFObjectHandle::newNull());
  resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
  resources.getKey("/XObject").replaceKey("/Sym", symbol);
  for (int i = 0; i < pages; ++i) {
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Contents", pdf.newStream(content(numbers)));
    page.replaceKey("/Resources", resources);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  QPDFWriter writer(pdf, file.c_str());
  writer.setStaticID(true);
  writer.write();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--segments") {
    write(argv[2], 1, segmentsPage);
    return 0;
  }
  if (argc != 2) {
    std::fputs("usage: bench_pdf_make folder | --segments file.pdf\n", stderr);
    return 2;
  }
  std::string folder = argv[1];
  write(folder + "/plots.pdf", 20, plotPage);
  write(folder + "/maps.pdf", 10, mapPage);
  write(folder + "/symbols.pdf", 30, symbolPage);
  return 0;
}
