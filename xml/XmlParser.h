#pragma once
// The XML text reader. It pulls the source in chunks, recognises the text's
// encoding from its first bytes (and later from the declaration), converts
// everything to UTF-8 as it goes and offers the node readers small scanning
// operations. Every scanning operation stops at the end of the input, and the
// reader keeps only a little more than one chunk of text in memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xml/XmlDebug.h"
#include "xml/XmlParserDecoder.h"
#include "xml/XmlTypes.h"

// The byte-order mark (or the first declaration bytes) that told the encoding.
struct TXmlByteOrder {
  unsigned char bytes[4] = {0, 0, 0, 0};
  int length = 0;
  int encoding = 0;
  bool isMark = false;
};

class TXmlNode;

namespace xmlscan {

// The blanks of XML: space, TAB, LF and CR.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first byte in [p, end) that is no blank, or end.
inline const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

// Where c first occurs in [p, end), or end. Most names and values are short:
// the first sixteen bytes are looked at inline, the rest goes to memchr. The
// block may reach up to 15 bytes past `end`: the text buffer keeps that much
// slack allocated behind its end, and a hit there counts as none.
[[gnu::always_inline]] inline const char* FindByte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
  if (p >= end) return end;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
  if (mask != 0) {
    const char* hit = p + __builtin_ctz(mask);
    return hit < end ? hit : end;
  }
  p += 16;
  if (p >= end) return end;
#endif
  const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
  return hit != nullptr ? static_cast<const char*>(hit) : end;
}

// Where a plain attribute name that starts at p ends: at the first byte a
// trim would cut (below 33) or that ends a name ("/", ">", "[", "="), or at
// end. Reads like FindByte.
[[gnu::always_inline]] inline const char* PlainNameEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  // Names are short: one block of sixteen bytes mostly holds the name and
  // what ends it.
  if (p < end) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes below 33 (unsigned) and the four ending characters.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(32)), bytes);
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('=')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'))),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('['))));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, ends)));
    if (mask != 0) {
      const char* hit = p + __builtin_ctz(mask);
      return hit < end ? hit : end;
    }
    p += 16;
    if (p > end) return end;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 33 || c == '=' || c == '/' || c == '>' || c == '[') return p;
  }
  return end;
}

}  // namespace xmlscan

// The reader's converted text: a byte buffer that grows without clearing the
// room it adds (the converter fills it), and drops text at its front.
class TXmlReadBuffer {
 public:
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  char operator[](std::size_t i) const { return data_[i]; }
  operator std::string_view() const { return {data_.get(), size_}; }

  // Room for n more bytes after the end; write there, then call Grew.
  char* Room(std::size_t n);
  void Grew(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  // Cuts the text to its first n bytes.
  void Truncate(std::size_t n) { size_ = n < size_ ? n : size_; }
  void Append(std::string_view text);
  // Drops the first n bytes.
  void DropFront(std::size_t n);

  // Bytes allocated (and cleared) behind the capacity, so that a search may
  // read a whole block of sixteen past the end.
  static constexpr std::size_t kSlack = 16;

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class TXmlParser : public TDebugPersistent {
 public:
  // Returned by the character operations at the end of the input.
  static constexpr int kEof = -1;

  // Reads up to n bytes into buffer; 0 means the end of the input.
  using ByteSource = std::function<std::size_t(void* buffer, std::size_t n)>;

  template <class Doc>
  TXmlParser(Doc* document, ByteSource source, std::size_t chunkSize = 256)
      : TDebugPersistent(document), source_(std::move(source)), chunkSize_(chunkSize ? chunkSize : 256) {}
  // A reader without document: its messages are dropped.
  TXmlParser(std::nullptr_t, ByteSource source, std::size_t chunkSize = 256)
      : TDebugPersistent(nullptr), source_(std::move(source)), chunkSize_(chunkSize ? chunkSize : 256) {}

  // Reads the first chunk and recognises the encoding. False when nothing can be
  // read (too short, or an encoding that cannot be read); the reason is reported.
  bool Start();

  // The encoding and code page to read the rest of the text in, as a
  // declaration names them: the text of the current chunk after the present
  // position is converted again.
  void SwitchEncoding(int encoding, int codePage);

  int Encoding() const { return encoding_; }
  int CodePage() const { return codePage_; }
  const TXmlByteOrder& ByteOrder() const { return byteOrder_; }

  // --- scanning operations ---
  // True when every character has been consumed and the source is exhausted.
  bool Eof();
  // The next character (one UTF-8 byte), consumed; kEof at the end.
  int ReadChar() {
    if (cur_ < utf8_.size()) return static_cast<unsigned char>(utf8_[cur_++]);
    return ReadCharSlow();
  }
  // Puts back the character just read.
  void StepBack() {
    if (cur_ > 0) --cur_;
  }
  // Puts back the last n characters read (n at most a few, as after MatchWord).
  void StepBack(std::size_t n) { cur_ = cur_ >= n ? cur_ - n : 0; }
  // The next character without consuming it; kEof at the end.
  int PeekChar() {
    if (cur_ >= utf8_.size() && !Need(1)) return kEof;
    return static_cast<unsigned char>(utf8_[cur_]);
  }
  // Compares the next characters with word (A..Z folded to lower case on both
  // sides); consumes them on a match, leaves the position alone otherwise.
  bool MatchWord(std::string_view word);
  // Text up to (not including) c; c is consumed. At the end of the input,
  // returns what was read and sets found to false.
  std::string ReadUpTo(char c, bool* found = nullptr);
  // The same into a caller's buffer (emptied first), so that its memory is reused.
  void ReadUpToInto(char c, bool* found, std::string& out);
  // The same as a view into the reader's own text when it lies there whole
  // (no copy), else built in spill; valid until the next reading operation.
  std::string_view ReadUpToView(char c, bool* found, std::string& spill) {
    // Mostly c stands in the text at hand: then no copy and no call.
    if (cur_ < utf8_.size()) {
      const char* base = utf8_.data();
      const char* end = base + utf8_.size();
      const char* hit = xmlscan::FindByte(base + cur_, end, c);
      if (hit != end) {
        const std::size_t at = static_cast<std::size_t>(hit - base);
        const std::string_view text(base + cur_, at - cur_);
        cur_ = at + 1;
        if (found) *found = true;
        return text;
      }
    }
    ReadUpToInto(c, found, spill);
    return spill;
  }
  // The common case of an attribute name, read as ReadUpToView('=') and a
  // trim would read it: a non-empty name with nothing to trim and no "/",
  // ">" or "[", then "=", all in the text at hand. Reads both and gives the
  // name; otherwise reads nothing and answers false.
  bool ReadPlainAttributeName(std::string_view* name);
  // Text up to the first of the stop characters, which is consumed and
  // returned in *stop (kEof when the input ended first): a view of the text
  // at hand when the stop lies in it, else the text gathered in spill.
  std::string_view ReadUpToAnyView(std::string_view stops, int* stop, std::string& spill);
  // The same, always gathered in out.
  void ReadUpToAnyInto(std::string_view stops, int* stop, std::string& out);
  // Text up to word; the word is consumed. At the end of the input, reports
  // "stream terminated prematurely" and returns false with out empty.
  bool ReadUpToWord(std::string_view word, std::string& out);
  // When only blanks stand before c in the text at hand: skips them and c,
  // and answers true. Otherwise reads nothing and answers false.
  bool SkipBlanksThrough(char c) {
    const char* text = utf8_.data();
    const std::size_t size = utf8_.size();
    for (std::size_t i = cur_; i < size; ++i) {
      const char b = text[i];
      if (b == c) {
        cur_ = i + 1;
        return true;
      }
      if (!xmlscan::IsBlank(b)) return false;
    }
    return false;
  }
  // Skips TAB, LF, CR and space; returns and consumes the first other character
  // (0 at the end). The skipped characters go to blanks when given.
  int SkipBlanks(std::string* blanks = nullptr) {
    // Most often the next character is no blank at all, or a few blanks
    // that nobody keeps come first.
    const char* text = utf8_.data();
    const std::size_t size = utf8_.size();
    std::size_t i = cur_;
    while (i < size) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (!xmlscan::IsBlank(static_cast<char>(c))) {
        cur_ = i + 1;
        return c;
      }
      if (blanks != nullptr) break;
      ++i;
    }
    cur_ = i;
    return SkipBlanksSlow(blanks);
  }
  // A name: up to the first blank, "/", ">" or "[" (not consumed).
  std::string ReadName();
  void ReadNameInto(std::string& out);
  // The same as a view (see ReadUpToView).
  std::string_view ReadNameView(std::string& spill);

  // Elements that repair mode found unclosed (or had to take in): the repair
  // pass treats exactly these, never another element of the same name.
  std::vector<TXmlNode*>& RepairNodes() { return repairNodes_; }

  // The name id of the element read last among the children being read
  // (0 before the first): the readers' key for guessing the next name.
  std::int32_t& SiblingNameId() { return siblingNameId_; }

  // Buffers the node readers may use for the text they are reading.
  std::string& TextBuffer() { return textBuffer_; }
  std::string& NameBuffer() { return nameBuffer_; }
  std::string& BlankBuffer() { return blankBuffer_; }

  // For readers that scan the text at hand themselves (within it, and up to
  // kSlack bytes of blocks past its end): where reading stands, where the
  // text at hand ends, the text position of a point in it, and moving on to
  // such a point.
  const char* Here() const { return utf8_.data() + cur_; }
  const char* HandEnd() const { return utf8_.data() + utf8_.size(); }
  std::int64_t PositionOf(const char* at) const { return basePos_ + (at - utf8_.data()); }
  void MoveTo(const char* at) { cur_ = static_cast<std::size_t>(at - utf8_.data()); }

  // Where the reader is, for messages: line (1-based) and position in the text.
  int Line();
  std::int64_t Position() const { return basePos_ + static_cast<std::int64_t>(cur_); }
  // Bytes taken from the source so far.
  std::int64_t SourcePosition() const { return sourceBytes_; }

  void Report(int level, const Utf8String& message) { DoDebugOut(this, level, message); }

  // Nesting of the elements being read. Deeper than kMaxDepth is refused, so
  // that a hostile text cannot exhaust the stack.
  static constexpr int kMaxDepth = 1000;
  bool EnterLevel() { return ++depth_ <= kMaxDepth; }
  // Whether one more level would still be allowed.
  bool LevelLeft() const { return depth_ < kMaxDepth; }
  void LeaveLevel() { --depth_; }

 private:
  int ReadCharSlow();
  int SkipBlanksSlow(std::string* blanks);
  // Makes at least n characters available after the current position when the
  // input still has them; false when fewer remain.
  bool Need(std::size_t n);
  // Reads and converts the next chunk; false at the end of the input.
  bool ReadChunk();
  // Sets the decoder up for an encoding; false when the code page cannot be read.
  bool SetupDecoder(xmltext::TextDecoder& decoder, int encoding, int codePage);
  // Drops text well behind the read position before more is read.
  void Compact();

  ByteSource source_;
  std::size_t chunkSize_;
  TXmlByteOrder byteOrder_;
  int encoding_ = xmltext::kEncodingUtf8;
  int codePage_ = 0;
  xmltext::TextDecoder::HighTable highTable_{};

  std::string raw_;                    // the current chunk as read
  xmltext::TextDecoder decoder_;        // state after the current chunk
  xmltext::TextDecoder chunkStartDecoder_;  // state before the current chunk
  TXmlReadBuffer utf8_;                // converted text still of interest
  std::size_t chunkStart_ = 0;         // where the current chunk's text begins in utf8_
  std::size_t cur_ = 0;                // read position in utf8_
  std::int64_t basePos_ = 0;           // text position of utf8_[0]
  int baseLine_ = 1;                   // line of utf8_[0]
  std::int64_t sourceBytes_ = 0;
  bool eof_ = false;
  int depth_ = 0;
  std::string textBuffer_;
  std::int32_t siblingNameId_ = 0;
  std::string nameBuffer_;
  std::string blankBuffer_;
  // The line at a position already counted (absolute text position), so that
  // asking for the line again counts only the text read since.
  std::int64_t lineMarkPos_ = 0;
  int lineMark_ = 1;
  std::vector<TXmlNode*> repairNodes_;
};
