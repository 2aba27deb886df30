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

}  // namespace

bool ParseDocumentText(TXmlDocument& doc, const std::string& text) {
  TErrorWatch watch(doc);
  doc.ParseText(text);
  return !watch.broken;
}

bool ReadDocumentFile(TXmlDocument& doc, const std::string& path, bool base64) {
  TErrorWatch watch(doc);
  if (!base64) {
    doc.LoadDocumentFile(path);  // a file it cannot open is reported as an error
    return !watch.broken;
  }
  std::string text;
  if (!platform::ReadWholeFile(path, text)) return false;
  try {
    doc.ParseText(DecodeBase64(text));
  } catch (const std::exception&) {
    return false;  // not Base64
  }
  return !watch.broken;
}
