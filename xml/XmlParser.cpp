#include "xml/XmlParser.h"

#include <algorithm>
#include <cstring>

#include "xml/XmlParserCodePage.h"

namespace {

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

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Number of LF bytes, eight at a time.
int CountLf(const char* p, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  std::size_t count = 0;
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

}  // namespace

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
  decoder_.Feed(reinterpret_cast<const unsigned char*>(raw_.data()), raw_.size(), utf8_);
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
  utf8_.resize(from);
  utf8_ += rest;
  decoder_ = replay;
}

void TXmlParser::Compact() {
  if (cur_ <= kKeepBehind) return;
  const std::size_t drop = cur_ - kKeepBehind;
  if (drop < chunkSize_ && drop < utf8_.size() / 2) return;
  baseLine_ += CountLf(utf8_.data(), drop);
  basePos_ += static_cast<std::int64_t>(drop);
  utf8_.erase(0, drop);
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
    decoder_.Finish(utf8_);
    return utf8_.size() > before;
  }
  sourceBytes_ += static_cast<std::int64_t>(n);
  raw_.resize(n);
  chunkStartDecoder_ = decoder_;
  chunkStart_ = utf8_.size();
  decoder_.Feed(reinterpret_cast<const unsigned char*>(raw_.data()), n, utf8_);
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

void TXmlParser::StepBack() {
  if (cur_ > 0) --cur_;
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
    const void* hit = cur_ < utf8_.size() ? std::memchr(base + cur_, c, utf8_.size() - cur_) : nullptr;
    if (hit != nullptr) {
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

std::string_view TXmlParser::ReadUpToView(char c, bool* found, std::string& spill) {
  if (cur_ < utf8_.size()) {
    const char* base = utf8_.data();
    const void* hit = std::memchr(base + cur_, c, utf8_.size() - cur_);
    if (hit != nullptr) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
      const std::string_view text(base + cur_, at - cur_);
      cur_ = at + 1;
      if (found) *found = true;
      return text;
    }
  }
  ReadUpToInto(c, found, spill);
  return spill;
}

std::string_view TXmlParser::ReadUpToAnyView(std::string_view stops, int* stop, std::string& spill) {
  if (cur_ < utf8_.size()) {
    const std::string_view rest = std::string_view(utf8_).substr(cur_);
    const std::size_t at = stops.size() == 1 ? rest.find(stops[0]) : rest.find_first_of(stops);
    if (at != std::string_view::npos) {
      *stop = static_cast<unsigned char>(rest[at]);
      cur_ += at + 1;
      return rest.substr(0, at);
    }
  }
  ReadUpToAnyInto(stops, stop, spill);
  return spill;
}

std::string TXmlParser::ReadUpToAny(std::string_view stops, int* stop) {
  std::string out;
  ReadUpToAnyInto(stops, stop, out);
  return out;
}

void TXmlParser::ReadUpToAnyInto(std::string_view stops, int* stop, std::string& out) {
  out.clear();
  for (;;) {
    const std::size_t at = stops.size() == 1 ? std::string_view(utf8_).find(stops[0], cur_)
                                             : std::string_view(utf8_).find_first_of(stops, cur_);
    if (at != std::string_view::npos) {
      out.append(utf8_, cur_, at - cur_);
      *stop = static_cast<unsigned char>(utf8_[at]);
      cur_ = at + 1;
      return;
    }
    out.append(utf8_, cur_, utf8_.size() - cur_);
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

int TXmlParser::SkipBlanks(std::string* blanks) {
  for (;;) {
    // The blanks in the text at hand at once, then more text when needed.
    const std::size_t start = cur_;
    while (cur_ < utf8_.size() && IsBlank(utf8_[cur_])) ++cur_;
    if (blanks) blanks->append(utf8_, start, cur_ - start);
    if (cur_ < utf8_.size()) return static_cast<unsigned char>(utf8_[cur_++]);
    if (!Need(1)) return 0;
  }
}

std::string TXmlParser::ReadName() {
  std::string out;
  ReadNameInto(out);
  return out;
}

std::string_view TXmlParser::ReadNameView(std::string& spill) {
  for (std::size_t i = cur_; i < utf8_.size(); ++i) {
    const char c = utf8_[i];
    if (IsBlank(c) || c == '/' || c == '>' || c == '[') {
      const std::string_view name(utf8_.data() + cur_, i - cur_);
      cur_ = i;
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
    while (cur_ < utf8_.size()) {
      const char c = utf8_[cur_];
      if (IsBlank(c) || c == '/' || c == '>' || c == '[') {
        out.append(utf8_, start, cur_ - start);
        return;
      }
      ++cur_;
    }
    out.append(utf8_, start, cur_ - start);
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
