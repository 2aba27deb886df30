#include "monitor/DocumentRead.h"

#include <exception>

#include "platform/AtomicFile.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDebug.h"
#include "xml/XmlDocument.h"

namespace {

// Listens to the document's reports for as long as it lives.
class TErrorWatch {
 public:
  explicit TErrorWatch(TXmlDocument& doc) : doc_(doc) {
    doc_.SetOnDebugOut([this](TDebugObject*, int level, const Utf8String&) {
      if (level >= dlError) broken = true;
    });
  }
  ~TErrorWatch() { doc_.SetOnDebugOut(nullptr); }
  TErrorWatch(const TErrorWatch&) = delete;
  TErrorWatch& operator=(const TErrorWatch&) = delete;

  bool broken = false;

 private:
  TXmlDocument& doc_;
};

// A document with a document type is emptied; true when it had one.
bool RefuseDocType(TXmlDocument& doc) {
  if (!doc.HasDocType()) return false;
  doc.ClearContent();
  return true;
}

}  // namespace

bool ParseDocumentText(TXmlDocument& doc, const std::string& text) {
  TErrorWatch watch(doc);
  doc.ParseText(text);
  return !RefuseDocType(doc) && !watch.broken;
}

bool ReadDocumentFile(TXmlDocument& doc, const std::string& path, bool base64, bool* docTypeRefused) {
  if (docTypeRefused) *docTypeRefused = false;
  TErrorWatch watch(doc);
  if (!base64) {
    doc.LoadDocumentFile(path);  // a file it cannot open is reported as an error
  } else {
    std::string text;
    if (!platform::ReadWholeFile(path, text)) return false;
    try {
      doc.ParseText(DecodeBase64(text));
    } catch (const std::exception&) {
      return false;  // not Base64
    }
  }
  if (RefuseDocType(doc)) {
    if (docTypeRefused) *docTypeRefused = true;
    return false;
  }
  return !watch.broken;
}
