#include "tests/support/PdfFixture.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include <algorithm>
#include <cstdint>

namespace vd::test {
namespace {

std::string referenceOf(QPDFObjectHandle object) {
  return std::to_string(object.getObjectID()) + " " + std::to_string(object.getGeneration()) + " R";
}

// A cross-reference stream entry: type, then a 4-byte and a 2-byte field.
std::string xrefEntry(int type, uint32_t a, uint16_t b) {
  return {char(type), char(a >> 24), char(a >> 16), char(a >> 8), char(a), char(b >> 8), char(b)};
}

}  // namespace

PdfFixture::PdfFixture() : qpdf_(std::make_unique<QPDF>()) { qpdf_->emptyPDF(); }

PdfFixture::~PdfFixture() = default;

std::string PdfFixture::object(const std::string& syntax) {
  return referenceOf(qpdf_->makeIndirectObject(QPDFObjectHandle::parse(qpdf_.get(), syntax)));
}

std::string PdfFixture::stream(const std::string& dictionary, const std::string& data) {
  QPDFObjectHandle stream = qpdf_->newStream(data);
  QPDFObjectHandle dict = QPDFObjectHandle::parse(qpdf_.get(), dictionary);
  for (const auto& key : dict.getKeys()) stream.getDict().replaceKey(key, dict.getKey(key));
  return referenceOf(stream);
}

void PdfFixture::replace(const std::string& reference, const std::string& syntax) {
  QPDFObjectHandle target = QPDFObjectHandle::parse(qpdf_.get(), "[" + reference + "]").getArrayItem(0);
  qpdf_->replaceObject(target.getObjGen(), QPDFObjectHandle::parse(qpdf_.get(), syntax));
}

void PdfFixture::page(const std::string& content, const std::string& resources, const std::string& entries) {
  page(FixturePage{{content}, resources, entries});
}

void PdfFixture::page(const FixturePage& spec) {
  std::string contents = "[";
  for (const auto& content : spec.contents) contents += " " + stream("<< >>", content);
  contents += " ]";
  std::string media = spec.entries.find("/MediaBox") == std::string::npos ? " /MediaBox [0 0 612 792]" : "";
  QPDFObjectHandle page = QPDFObjectHandle::parse(
      qpdf_.get(), "<< /Type /Page" + media + " /Contents " + contents + " /Resources " + spec.resources + " " +
                       spec.entries + " >>");
  QPDFPageDocumentHelper(*qpdf_).addPage(QPDFPageObjectHelper(qpdf_->makeIndirectObject(page)), false);
}

void PdfFixture::catalog(const std::string& key, const std::string& syntax) {
  qpdf_->getRoot().replaceKey("/" + key, QPDFObjectHandle::parse(qpdf_.get(), syntax));
}

std::string PdfFixture::bytes() const { return write(nullptr, nullptr); }

std::string PdfFixture::packedBytes() const { return write(nullptr, nullptr, true); }

std::string PdfFixture::encrypted(const std::string& userPassword, const std::string& ownerPassword) const {
  return write(&userPassword, &ownerPassword);
}

std::string PdfFixture::write(const std::string* user, const std::string* owner, bool objectStreams) const {
  QPDFWriter writer(*qpdf_);
  writer.setOutputMemory();
  writer.setStaticID(true);
  if (objectStreams) writer.setObjectStreamMode(qpdf_o_generate);
  if (user && owner) {
    writer.setR6EncryptionParameters(user->c_str(), owner->c_str(), true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
  }
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string onePagePdf(const std::string& content, const std::string& resources, const std::string& entries) {
  PdfFixture pdf;
  pdf.page(content, resources, entries);
  return pdf.bytes();
}

std::string rawPdf(const std::vector<std::string>& objects, const std::string& trailerEntries) {
  std::string file = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = file.size();
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string digits = std::to_string(offset);
    file += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerEntries + " >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return file;
}

std::string repeated(const std::string& piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::string deflated(const std::string& head, const std::string& piece, size_t times, const std::string& tail) {
  std::string out;
  Pl_String sink("deflated", nullptr, out);
  Pl_Flate flate("deflate", &sink, Pl_Flate::a_deflate);
  auto write = [&](const std::string& s) { flate.write(reinterpret_cast<const unsigned char*>(s.data()), s.size()); };
  write(head);
  const size_t perChunk = std::max<size_t>(1, (1 << 16) / piece.size());
  const std::string chunk = repeated(piece, perChunk);
  for (size_t i = 0; i < times / perChunk; ++i) write(chunk);
  write(repeated(piece, times % perChunk));
  write(tail);
  flate.finish();
  return out;
}

std::string streamText(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string packedPdf(std::vector<std::string> objects, int streamNumber, const std::vector<int>& packed,
                      const std::string& xrefDataOverride, const std::string& xrefFilter,
                      const std::string& trailerEntries) {
  std::string file = "%PDF-1.7\n";
  std::vector<size_t> offsets(objects.size() + 1, 0);
  for (size_t i = 0; i < objects.size(); ++i) {
    if (std::find(packed.begin(), packed.end(), int(i + 1)) != packed.end()) continue;
    offsets[i + 1] = file.size();
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xrefAt = file.size();
  size_t size = objects.size() + 2;
  std::string entries = xrefEntry(0, 0, 65535);
  for (size_t n = 1; n <= objects.size(); ++n) {
    auto at = std::find(packed.begin(), packed.end(), int(n));
    entries += at != packed.end() ? xrefEntry(2, uint32_t(streamNumber), uint16_t(at - packed.begin()))
                                  : xrefEntry(1, uint32_t(offsets[n]), 0);
  }
  entries += xrefEntry(1, uint32_t(xrefAt), 0);
  std::string dictionary = "/Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] /Root 1 0 R " + trailerEntries;
  if (!xrefDataOverride.empty()) {
    dictionary += " /Filter " + xrefFilter;
    entries = xrefDataOverride;
  }
  file += std::to_string(size - 1) + " 0 obj\n" + streamText(dictionary, entries) + "\nendobj\n";
  return file + "startxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
}

}  // namespace vd::test
