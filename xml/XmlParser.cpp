#include "xml/XmlParser.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xml/XmlParserCodePage.h"

namespace {

using xmlscan::FindByte;

struct DetectRow {
  unsigned char bytes[4];
  int length;
  int encoding;
  bool isMark;
};

// First bytes of a text and what they tell; tried in this order, first match wins.
constexpr DetectRow kDetect[] = {
    {{0x3C, 0x3F, 0x78, 0x6D}, 4, 0, false},  // "<?xm", single-byte until the declaration says more
    {{0xEF, 0xBB, 0xBF, 0x00}, 3, 1, true},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, 4, true},
    {{0xFF, 0xFE, 0x00, 0x00}, 4, 5, true},
    {{0x00, 0x00, 0xFF, 0xFE}, 4, 6, true},
    {{0xFE, 0xFF, 0x00, 0x00}, 4, 7, true},
    {{0xFE, 0xFF, 0x00, 0x00}, 2, 2, true},
    {{0xFF, 0xFE, 0x00, 0x00}, 2, 3, true},
    {{0x00, 0x00, 0x00, 0x3C}, 4, 4, false},
    {{0x3C, 0x00, 0x00, 0x00}, 4, 5, false},
    {{0x00, 0x00, 0x3C, 0x00}, 4, 6, false},
    {{0x00, 0x3C, 0x00, 0x00}, 4, 7, false},
    {{0x00, 0x3C, 0x00, 0x3F}, 4, 2, false},
    {{0x3C, 0x00, 0x3F, 0x00}, 4, 3, false},
    {{0x4C, 0x6F, 0xA7, 0x94}, 4, 8, false},
};

// Characters kept behind the read position when old text is dropped, so that
// stepping back always works.
constexpr std::size_t kKeepBehind = 16;

// Character classes of the scanning operations, one table lookup per byte.
enum : unsigned char { kNameEnd = 1 };

struct CharClasses {
  unsigned char of[256] = {};
  constexpr CharClasses() {
    for (unsigned char c : {' ', '\t', '\n', '\r', '/', '>', '['}) of[c] = kNameEnd;
  }
};
constexpr CharClasses kClasses;

bool IsNameEnd(char c) { return (kClasses.of[static_cast<unsigned char>(c)] & kNameEnd) != 0; }

// Number of LF bytes: sixteen at a time where the processor has SSE2, else eight.
int CountLf(const char* p, std::size_t n) {
  std::size_t count = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (n >= 16) {
    // Byte counters (0 - matches) can take 255 blocks before they overflow.
    __m128i sums = _mm_setzero_si128();
    std::size_t blocks = std::min<std::size_t>(n / 16, 255);
    n -= blocks * 16;
    for (; blocks > 0; --blocks, p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(bytes, lf));
    }
    const __m128i halves = _mm_sad_epu8(sums, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t x = w ^ ('\n' * kOnes);  // LF bytes become zero
    // High bit set exactly in the bytes that are zero.
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    count += static_cast<std::size_t>(((zero >> 7) * kOnes) >> 56);  // sum of the per-byte ones
  }
  for (std::size_t i = 0; i < n; ++i) count += p[i] == '\n';
  return static_cast<int>(count);
}

char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Where the first character that ends a name occurs in [p, end), or end
// (names are short: a table lookup per byte beats a block search).
const char* FindNameEnd(const char* p, const char* end) {
  while (p < end && !IsNameEnd(*p)) ++p;
  return p;
}

// First of the stop characters in text, npos when none.
std::size_t FindAny(std::string_view text, std::string_view stops) {
  if (stops.size() == 1) {
    const char* end = text.data() + text.size();
    const char* hit = FindByte(text.data(), end, stops[0]);
    return hit != end ? static_cast<std::size_t>(hit - text.data()) : std::string_view::npos;
  }
  bool isStop[256] = {};
  for (char c : stops) isStop[static_cast<unsigned char>(c)] = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isStop[static_cast<unsigned char>(text[i])]) return i;
  }
  return std::string_view::npos;
}

}  // namespace

char* TXmlReadBuffer::Room(std::size_t n) {
  if (capacity_ - size_ < n) {
    const std::size_t capacity = std::max(size_ + n, capacity_ + capacity_ / 2);
    std::unique_ptr<char[]> grown(new char[capacity + kSlack]);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    // Cleared once here (growing is rare), so that a search reaching past the
    // end never looks at memory that was never written.
    std::memset(grown.get() + size_, 0, capacity + kSlack - size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

void TXmlReadBuffer::Append(std::string_view text) {
  char* at = Room(text.size());
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  size_ += text.size();
}

void TXmlReadBuffer::DropFront(std::size_t n) {
  if (n >= size_) {
    size_ = 0;
    return;
  }
  std::memmove(data_.get(), data_.get() + n, size_ - n);
  size_ -= n;
}

bool TXmlParser::SetupDecoder(xmltext::TextDecoder& decoder, int encoding, int codePage) {
  if (encoding == xmltext::kEncodingAnsi && codePage != 0 && codePage != 65001) {
    if (!xmltext::HighHalfOfCodePage(codePage, highTable_)) {
      decoder.SetEncoding(encoding, nullptr);
      return false;
    }
    decoder.SetEncoding(encoding, &highTable_);
    return true;
  }
  decoder.SetEncoding(encoding, nullptr);
  return true;
}

bool TXmlParser::Start() {
  raw_.assign(chunkSize_, '\0');
  const std::size_t n = source_(raw_.data(), chunkSize_);
  sourceBytes_ += static_cast<std::int64_t>(n);
  raw_.resize(n);
  if (n <= 4) {
    Report(dlWarning, "stream terminated prematurely at pos " + std::to_string(n));
    raw_.clear();
    eof_ = true;
    return false;
  }
  const auto* first = reinterpret_cast<const unsigned char*>(raw_.data());
  const DetectRow* match = nullptr;
  for (const DetectRow& row : kDetect) {
    if (std::memcmp(first, row.bytes, static_cast<std::size_t>(row.length)) == 0) {
      match = &row;
      break;
    }
  }
  int encoding = xmltext::kEncodingUtf8;
  if (match == nullptr) {
    Report(dlWarning, "unknown encoding");
  } else if (match->encoding > xmltext::kEncodingUtf16LE) {
    Report(dlError, std::string("unsupported encoding (") + xmltext::EncodingName(match->encoding) + ")");
    raw_.clear();
    eof_ = true;
    return false;
  } else {
    std::memcpy(byteOrder_.bytes, match->bytes, 4);
    byteOrder_.length = match->length;
    byteOrder_.encoding = match->encoding;
    byteOrder_.isMark = match->isMark;
    encoding = match->encoding;
    if (match->isMark) {
      raw_.erase(0, static_cast<std::size_t>(match->length));
      Report(dlInfo, std::string("BOM with encoding ") + xmltext::EncodingName(match->encoding));
    }
  }
  encoding_ = encoding;
  codePage_ = 0;
  SetupDecoder(decoder_, encoding_, codePage_);
  chunkStartDecoder_ = decoder_;
  chunkStart_ = 0;
  utf8_.Grew(decoder_.Feed(reinterpret_cast<const unsigned char*>(raw_.data()), raw_.size(),
                           utf8_.Room(xmltext::TextDecoder::MaxOutput(raw_.size()))));
  return true;
}

void TXmlParser::SwitchEncoding(int encoding, int codePage) {
  // A text recognised as UTF-16 (by its mark or its first characters) stays
  // UTF-16 in the byte order found; a byte-oriented text cannot turn into
  // UTF-16 halfway either: the declaration could only be read because it is not.
  const bool wasWide = encoding_ == xmltext::kEncodingUtf16BE || encoding_ == xmltext::kEncodingUtf16LE;
  const bool toWide = encoding == xmltext::kEncodingUtf16BE || encoding == xmltext::kEncodingUtf16LE;
  if (wasWide) {
    codePage_ = encoding_ == xmltext::kEncodingUtf16BE ? 1201 : 1200;
    return;
  }
  if (toWide) {
    encoding = xmltext::kEncodingUtf8;
    codePage = 65001;
  }
  if (encoding == encoding_ && codePage == codePage_) return;

  // Replay the current chunk in the old encoding up to the read position, then
  // convert its remaining bytes in the new one.
  xmltext::TextDecoder replay = chunkStartDecoder_;
  const std::size_t from = cur_ >= chunkStart_ ? cur_ : chunkStart_;
  const std::size_t target = from - chunkStart_;
  std::string done;
  std::size_t r = 0;
  const auto* raw = reinterpret_cast<const unsigned char*>(raw_.data());
  while (done.size() < target && r < raw_.size()) replay.Feed(raw + r++, 1, done);

  encoding_ = encoding;
  codePage_ = codePage;
  if (!SetupDecoder(replay, encoding, codePage)) {
    // Characters of more than one byte cannot be read one byte at a time: keep
    // the bytes as they are and let them be written back the same way.
    Report(dlWarning, "codepage " + std::to_string(codePage) + " cannot be read, bytes are copied");
    encoding_ = xmltext::kEncodingUtf8;
  }
  if (done.size() != target) {
    // Cannot happen with the converters in use; keep what was converted.
    decoder_ = replay;
    return;
  }
  std::string rest;
  replay.Feed(raw + r, raw_.size() - r, rest);
  utf8_.Truncate(from);
  utf8_.Append(rest);
  decoder_ = replay;
}

void TXmlParser::Compact() {
  if (cur_ <= kKeepBehind) return;
  const std::size_t drop = cur_ - kKeepBehind;
  if (drop < chunkSize_ && drop < utf8_.size() / 2) return;
  baseLine_ += CountLf(utf8_.data(), drop);
  basePos_ += static_cast<std::int64_t>(drop);
  utf8_.DropFront(drop);
  cur_ -= drop;
  chunkStart_ = chunkStart_ > drop ? chunkStart_ - drop : 0;
}

bool TXmlParser::ReadChunk() {
  if (eof_) return false;
  Compact();
  raw_.resize(chunkSize_);
  const std::size_t n = source_(raw_.data(), chunkSize_);
  if (n == 0 || n > chunkSize_) {
    raw_.clear();
    eof_ = true;
    const std::size_t before = utf8_.size();
    utf8_.Grew(decoder_.Finish(utf8_.Room(xmltext::TextDecoder::MaxOutput(0))));
    return utf8_.size() > before;
  }
  sourceBytes_ += static_cast<std::int64_t>(n);
  raw_.resize(n);
  chunkStartDecoder_ = decoder_;
  chunkStart_ = utf8_.size();
  utf8_.Grew(decoder_.Feed(reinterpret_cast<const unsigned char*>(raw_.data()), n,
                           utf8_.Room(xmltext::TextDecoder::MaxOutput(n))));
  return true;
}

bool TXmlParser::Need(std::size_t n) {
  while (utf8_.size() - cur_ < n) {
    if (!ReadChunk()) return false;
  }
  return true;
}

bool TXmlParser::Eof() { return cur_ >= utf8_.size() && !Need(1); }

int TXmlParser::ReadCharSlow() {
  if (cur_ >= utf8_.size() && !Need(1)) return kEof;
  return static_cast<unsigned char>(utf8_[cur_++]);
}

bool TXmlParser::MatchWord(std::string_view word) {
  if (!Need(word.size())) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (FoldLower(utf8_[cur_ + i]) != FoldLower(word[i])) return false;
  }
  cur_ += word.size();
  return true;
}

std::string TXmlParser::ReadUpTo(char c, bool* found) {
  std::string out;
  ReadUpToInto(c, found, out);
  return out;
}

void TXmlParser::ReadUpToInto(char c, bool* found, std::string& out) {
  out.clear();
  for (;;) {
    const char* base = utf8_.data();
    const char* end = base + utf8_.size();
    const char* hit = cur_ < utf8_.size() ? FindByte(base + cur_, end, c) : end;
    if (hit != end) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
      out.append(base + cur_, at - cur_);
      cur_ = at + 1;
      if (found) *found = true;
      return;
    }
    out.append(base + cur_, utf8_.size() - cur_);
    cur_ = utf8_.size();
    if (!ReadChunk()) {
      if (found) *found = false;
      return;
    }
  }
}

bool TXmlParser::ReadPlainAttributeName(std::string_view* name) {
  const char* base = utf8_.data();
  const char* end = base + utf8_.size();
  const char* from = base + cur_;
  const char* p = xmlscan::PlainNameEnd(from, end);
  if (p == from || p == end || *p != '=') return false;
  *name = std::string_view(from, static_cast<std::size_t>(p - from));
  cur_ = static_cast<std::size_t>(p - base) + 1;
  return true;
}

std::string_view TXmlParser::ReadUpToAnyView(std::string_view stops, int* stop, std::string& spill) {
  if (cur_ < utf8_.size()) {
    const std::string_view rest = std::string_view(utf8_).substr(cur_);
    const std::size_t at = FindAny(rest, stops);
    if (at != std::string_view::npos) {
      *stop = static_cast<unsigned char>(rest[at]);
      cur_ += at + 1;
      return rest.substr(0, at);
    }
  }
  ReadUpToAnyInto(stops, stop, spill);
  return spill;
}

void TXmlParser::ReadUpToAnyInto(std::string_view stops, int* stop, std::string& out) {
  out.clear();
  for (;;) {
    const std::string_view text(utf8_);
    const std::size_t found = FindAny(text.substr(cur_), stops);
    if (found != std::string_view::npos) {
      const std::size_t at = cur_ + found;
      out.append(text, cur_, at - cur_);
      *stop = static_cast<unsigned char>(utf8_[at]);
      cur_ = at + 1;
      return;
    }
    out.append(text, cur_, text.size() - cur_);
    cur_ = utf8_.size();
    if (!ReadChunk()) {
      *stop = kEof;
      return;
    }
  }
}

bool TXmlParser::ReadUpToWord(std::string_view word, std::string& out) {
  out.clear();
  if (word.empty()) return true;
  for (;;) {
    const std::string_view text(utf8_);
    const std::size_t at = text.find(word, cur_);
    if (at != std::string_view::npos) {
      out.append(text.substr(cur_, at - cur_));
      cur_ = at + word.size();
      return true;
    }
    // Keep a tail that may be the start of the word.
    const std::size_t safe = utf8_.size() >= word.size() - 1 ? utf8_.size() - (word.size() - 1) : 0;
    if (safe > cur_) {
      out.append(text.substr(cur_, safe - cur_));
      cur_ = safe;
    }
    if (!ReadChunk()) {
      cur_ = utf8_.size();
      out.clear();
      Report(dlWarning, "stream terminated prematurely at pos " + std::to_string(Position()));
      return false;
    }
  }
}

int TXmlParser::SkipBlanksSlow(std::string* blanks) {
  for (;;) {
    // The blanks in the text at hand at once, then more text when needed.
    const std::size_t start = cur_;
    const char* text = utf8_.data();
    const std::size_t size = utf8_.size();
    const std::size_t i = static_cast<std::size_t>(xmlscan::SkipBlanks(text + start, text + size) - text);
    cur_ = i;
    if (blanks) blanks->append(text + start, i - start);
    if (i < size) {
      cur_ = i + 1;
      return static_cast<unsigned char>(text[i]);
    }
    if (!Need(1)) return 0;
  }
}

std::string TXmlParser::ReadName() {
  std::string out;
  ReadNameInto(out);
  return out;
}

std::string_view TXmlParser::ReadNameView(std::string& spill) {
  const char* text = utf8_.data();
  const char* end = text + utf8_.size();
  if (cur_ < utf8_.size()) {
    const char* stop = FindNameEnd(text + cur_, end);
    if (stop != end) {
      const std::string_view name(text + cur_, static_cast<std::size_t>(stop - (text + cur_)));
      cur_ = static_cast<std::size_t>(stop - text);
      return name;
    }
  }
  ReadNameInto(spill);
  return spill;
}

void TXmlParser::ReadNameInto(std::string& out) {
  out.clear();
  for (;;) {
    if (cur_ >= utf8_.size() && !Need(1)) return;
    const std::size_t start = cur_;
    const char* text = utf8_.data();
    const std::size_t size = utf8_.size();
    while (cur_ < size) {
      if (IsNameEnd(text[cur_])) {
        out.append(text + start, cur_ - start);
        return;
      }
      ++cur_;
    }
    out.append(text + start, cur_ - start);
  }
}

int TXmlParser::Line() {
  std::size_t from = 0;
  int line = baseLine_;
  if (lineMarkPos_ >= basePos_ && lineMarkPos_ <= Position()) {
    from = static_cast<std::size_t>(lineMarkPos_ - basePos_);
    line = lineMark_;
  }
  line += CountLf(utf8_.data() + from, cur_ - from);
  lineMarkPos_ = Position();
  lineMark_ = line;
  return line;
}
