#include "tests/support/PdfFixture.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace vd::test {
namespace {

std::string referenceOf(QPDFObjectHandle object) {
  return std::to_string(object.getObjectID()) + " " + std::to_string(object.getGeneration()) + " R";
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

std::string PdfFixture::encrypted(const std::string& userPassword, const std::string& ownerPassword) const {
  return write(&userPassword, &ownerPassword);
}

std::string PdfFixture::write(const std::string* user, const std::string* owner) const {
  QPDFWriter writer(*qpdf_);
  writer.setOutputMemory();
  writer.setStaticID(true);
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

}  // namespace vd::test
