// The document's text entry points: loading from a file, a stream or a string,
// and saving to a file, a stream or a string.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "xml/XmlCodePages.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNodeRead.h"
#include "xml/XmlParser.h"
#include "xml/XmlStreams.h"
#include "xml/XmlWriter.h"

namespace {

// Text is read and written in pieces of this size: large enough that the
// cost per piece (a call to the source, a system call for files) vanishes
// beside the work per byte, small enough to stay in the processor's cache.
constexpr std::size_t kChunkSize = 64 * 1024;

// While it lives, the document's nodes, child lists, symbols and texts are
// charged to the budget as they are made.
class TReadBudgetScope {
 public:
  TReadBudgetScope(TXmlSymbolTable& symbols, TXmlTextArena& texts, TXmlBudget*& slot, TXmlBudget& budget)
      : symbols_(symbols), texts_(texts), slot_(slot) {
    slot_ = &budget;
    symbols_.SetBudget(&budget);
    texts_.SetBudget(&budget);
  }
  ~TReadBudgetScope() {
    slot_ = nullptr;
    symbols_.SetBudget(nullptr);
    texts_.SetBudget(nullptr);
  }
  TReadBudgetScope(const TReadBudgetScope&) = delete;
  TReadBudgetScope& operator=(const TReadBudgetScope&) = delete;

 private:
  TXmlSymbolTable& symbols_;
  TXmlTextArena& texts_;
  TXmlBudget*& slot_;
};

// The bytes of a save collected in a string, without a copy at the end.
class TStringTarget : public TStream {
 public:
  explicit TStringTarget(std::string& out) : out_(out) {}
  std::int32_t Read(void*, std::int32_t) override { return 0; }
  std::int32_t Write(const void* buffer, std::int32_t count) override {
    if (count <= 0) return 0;
    out_.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
    return count;
  }
  // Writing only appends: the position is always the end.
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return static_cast<std::int64_t>(out_.size()); }

 private:
  std::string& out_;
};

void WriteRootNodes(TXmlDocument& doc, TXmlWriter& writer) {
  const TXmlNodeList& roots = doc.RootNodes();
  for (int i = 0; i < roots.Count(); ++i) {
    if (TXmlNode* node = roots.At(i)) node->WriteStream(writer);
  }
}

}  // namespace

// Reads the document from a byte source; nothing raises out of here for bad
// text (or anything else the reading runs into: it is reported instead). A
// document that would take more than the budget is refused and left empty.
void TXmlDocument::LoadFromSource(TXmlParser::ByteSource source, std::int64_t size, std::size_t held) {
  ClearContent();
  readPastBudget_ = false;
  // A short text (a device reply) needs no buffer of the full piece size.
  const std::size_t chunk =
      size > 0 ? std::clamp<std::size_t>(static_cast<std::size_t>(size) + 1, 256, kChunkSize) : kChunkSize;
  TXmlParser parser(this, std::move(source), chunk);
  {
    TXmlBudget budget(held);
    const TReadBudgetScope charging(*symbols_, texts_, readBudget_, budget);
    try {
      if (parser.Start()) XmlReadDocument(*this, parser);
    } catch (const EXmlBudget&) {
      readPastBudget_ = true;
      DoDebugOut(&parser, dlError,
                 "document past its memory limit of " + std::to_string(budget.Limit()) + " bytes at line " +
                     std::to_string(parser.Line()) + " (pos " + std::to_string(parser.Position()) + ")");
    } catch (const std::exception& e) {
      DoDebugOut(&parser, dlError, e.what());
    }
  }
  // What was made of the text so far goes at once.
  if (readPastBudget_) ClearContent();
  // Text that began like a declaration but never named its encoding was copied
  // byte for byte: it is written back the same way, not through a code page.
  const bool undeclared = parser.Encoding() == seAnsi && parser.CodePage() == 0;
  TextEncoding = static_cast<std::uint8_t>(undeclared ? seUTF8 : parser.Encoding());
  FileCodePage = parser.CodePage();
  ByteOrderInfo = parser.ByteOrder();
  DoProgress(size);
}

void TXmlDocument::LoadDocumentStream(TStream& stream) {
  std::int64_t size = 0;
  try {
    size = stream.Size();
  } catch (const std::exception&) {
    size = 0;
  }
  LoadFromSource(
      [&stream](void* buffer, std::size_t n) -> std::size_t {
        const std::int32_t got = stream.Read(buffer, static_cast<std::int32_t>(n));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
      },
      size, 0);
}

void TXmlDocument::ParseText(const std::string& text) {
  // Read straight from the string: no copy of a large text. The text is held
  // while it is read, so it counts against the read's budget.
  std::size_t pos = 0;
  LoadFromSource(
      [&text, &pos](void* buffer, std::size_t n) -> std::size_t {
        const std::size_t k = std::min(n, text.size() - pos);
        std::memcpy(buffer, text.data() + pos, k);
        pos += k;
        return k;
      },
      static_cast<std::int64_t>(text.size()), text.size());
}

bool TXmlDocument::LoadDocumentFile(const std::string& fileName) {
  TXmlFileReadStream file;
  if (!file.Open(fileName)) {
    DoDebugOut(this, dlError, "cannot open file \"" + fileName + "\": " + file.Error());
    return false;
  }
  LoadDocumentStream(file);
  return true;
}

bool TXmlDocument::SaveDocumentStream(TStream& stream) {
  TXmlWriter writer(this, &stream, static_cast<std::int32_t>(kChunkSize));
  TXmlByteOrder mark;
  mark.encoding = TextEncoding;
  switch (TextEncoding) {
    case seAnsi:
    case seUTF8:
      break;
    case seUTF16BE:
      mark.bytes[0] = 0xFE;
      mark.bytes[1] = 0xFF;
      mark.length = 2;
      mark.isMark = true;
      break;
    case seUTF16LE:
      mark.bytes[0] = 0xFF;
      mark.bytes[1] = 0xFE;
      mark.length = 2;
      mark.isMark = true;
      break;
    default:
      DoDebugOut(this, dlError, "unsupported encoding (" + std::string(EncodingName(TextEncoding)) + ")");
      return false;
  }
  charsReplaced_ = false;
  // Find out before anything is written whether the text can be written at all.
  if (!writer.SetEncoding(TextEncoding, FileCodePage)) return false;
  ByteOrderInfo = mark;
  writer.WriteRaw(std::string_view(reinterpret_cast<const char*>(mark.bytes), static_cast<std::size_t>(mark.length)));

  if (RequireRoot && RootElement() == nullptr) throw EXmlError("XML root element not defined.");

  DoProgress(0);
  TXmlNode* first = RootNodes().First();
  if (first != nullptr && first->NodeKind() == xeDeclaration) {
    DoDebugOut(this, dlInfo,
               "writing declaration with encoding \"" + first->AttributeValueUtf8("encoding") + "\" and codepage " +
                   std::to_string(FileCodePage));
  }
  WriteRootNodes(*this, writer);
  charsReplaced_ = writer.CharsReplaced();
  if (charsReplaced_ && RefuseReplacedChars) {
    DoDebugOut(this, dlError, "characters written as \"?\", the text is not saved");
    return false;
  }
  const bool flushed = writer.Flush();
  DoProgress(writer.StreamPos());
  return flushed && !writer.Failed();
}

bool TXmlDocument::SaveDocumentFile(const std::string& fileName) {
  TXmlFileWriteStream file;
  if (!file.Open(fileName)) {
    DoDebugOut(this, dlError, "cannot write file \"" + fileName + "\": " + file.Error());
    return false;
  }
  if (!SaveDocumentStream(file)) return false;  // the old file stays as it was
  if (!file.Commit()) {
    DoDebugOut(this, dlError, "cannot write file \"" + fileName + "\": " + file.Error());
    return false;
  }
  return true;
}

std::string TXmlDocument::AsText() {
  std::string text;
  TStringTarget target(text);
  if (!SaveDocumentStream(target)) return {};
  return text;
}

std::string TXmlDocument::RootTextUtf8() {
  TXmlStringStream stream;
  {
    TXmlWriter writer(this, &stream, static_cast<std::int32_t>(kChunkSize));
    writer.SetEncoding(seUTF8, 65001);
    WriteRootNodes(*this, writer);
    writer.Flush();
  }
  return stream.DataString();
}

WideString TXmlDocument::RootText() { return Utf8ToWide(RootTextUtf8()); }
