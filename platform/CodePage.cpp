/*
 * Converts text between Windows code pages and UTF-16 on top of iconv. Each page's state is
 * created on first use under one mutex and kept for the life of the process. Page 0 stands for
 * kSystemAnsiCodePage. A page whose bytes each decode to one UTF-16 unit gets a lookup table built
 * once by probing iconv, and its conversions use only that table. Other pages convert through a
 * pair of iconv descriptors, which are reset before and after each use. Conversions for an unknown
 * or unsupported page return false and append nothing.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

struct IconvName {
  int codePage;
  const char* name;
};

// Windows code-page numbers and the names glibc's iconv knows them by. A name
// that this machine's iconv turns down makes the page unsupported, nothing worse.
constexpr IconvName kIconvNames[] = {
    {37, "IBM037"},        {437, "IBM437"},       {500, "IBM500"},       {708, "ASMO-708"},
    {737, "CP737"},        {775, "IBM775"},       {850, "IBM850"},       {852, "IBM852"},
    {855, "IBM855"},       {857, "IBM857"},       {858, "IBM858"},       {860, "IBM860"},
    {861, "IBM861"},       {862, "IBM862"},       {863, "IBM863"},       {864, "IBM864"},
    {865, "IBM865"},       {866, "CP866"},        {869, "IBM869"},       {870, "IBM870"},
    {874, "WINDOWS-874"},  {875, "IBM875"},       {932, "CP932"},        {936, "CP936"},
    {949, "CP949"},        {950, "CP950"},        {1026, "IBM1026"},     {1047, "IBM1047"},
    {1140, "IBM1140"},     {1141, "IBM1141"},     {1142, "IBM1142"},     {1143, "IBM1143"},
    {1144, "IBM1144"},     {1145, "IBM1145"},     {1146, "IBM1146"},     {1147, "IBM1147"},
    {1148, "IBM1148"},     {1149, "IBM1149"},     {1200, "UTF-16LE"},    {1201, "UTF-16BE"},
    {1250, "CP1250"},      {1251, "CP1251"},      {1252, "CP1252"},      {1253, "CP1253"},
    {1254, "CP1254"},      {1255, "CP1255"},      {1256, "CP1256"},      {1257, "CP1257"},
    {1258, "CP1258"},      {1361, "JOHAB"},       {10000, "MACINTOSH"},  {10007, "MAC-CYRILLIC"},
    {10017, "MAC-UK"},     {10029, "MAC-CENTRALEUROPE"}, {10079, "MAC-IS"}, {20127, "US-ASCII"},
    {20273, "IBM273"},     {20277, "IBM277"},     {20278, "IBM278"},     {20280, "IBM280"},
    {20284, "IBM284"},     {20285, "IBM285"},     {20290, "IBM290"},     {20297, "IBM297"},
    {20420, "IBM420"},     {20423, "IBM423"},     {20424, "IBM424"},     {20866, "KOI8-R"},
    {20871, "IBM871"},     {20880, "IBM880"},     {20905, "IBM905"},     {20932, "EUC-JP"},
    {21025, "IBM1025"},    {21866, "KOI8-U"},     {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"}, {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"},
    {50222, "ISO-2022-JP"}, {50225, "ISO-2022-KR"}, {51932, "EUC-JP"},    {51936, "EUC-CN"},
    {51949, "EUC-KR"},     {54936, "GB18030"},    {65000, "UTF-7"},      {65001, "UTF-8"},
};

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);  // iconv_open's failure value

// Everything known about one code page; created on first use and kept for the
// life of the process, so table pointers handed out stay valid.
struct PageState {
  // True only when both directions opened; a supported page may still have no table, and then it
  // goes through iconv.
  bool supported = false;
  std::unique_ptr<SingleByteTable> table;  // single-byte pages only
  iconv_t toWide = kNoIconv;                // page -> UTF-16LE
  iconv_t fromWide = kNoIconv;              // UTF-16LE -> page
};

std::mutex g_mutex;  // guards g_pages and every use of the iconv descriptors

// Allocated once and never freed, so PageState pointers and tables handed out stay valid even
// while other statics are destroyed at exit.
std::unordered_map<int, std::unique_ptr<PageState>>& Pages() {
  static auto* pages = new std::unordered_map<int, std::unique_ptr<PageState>>();
  return *pages;
}

int EffectivePage(int codePage) { return codePage == 0 ? kSystemAnsiCodePage : codePage; }

// Null input returns the descriptor to its initial shift state and drops any partial sequence left
// by an earlier call.
void ResetIconv(iconv_t cd) { ::iconv(cd, nullptr, nullptr, nullptr, nullptr); }

// Decodes each byte by itself; the page is single-byte when every byte either
// gives exactly one UTF-16 unit or is undefined, and none starts a longer sequence
// or shifts state.
std::unique_ptr<SingleByteTable> ProbeSingleByte(int codePage, iconv_t toWide) {
  auto table = std::make_unique<SingleByteTable>();
  table->codePage = codePage;
  for (int b = 0; b < 256; ++b) {
    // Reset for every byte, so a state left by the previous byte cannot change how this one
    // decodes.
    ResetIconv(toWide);
    char in = static_cast<char>(b);
    char out[8];
    char* inp = &in;
    char* outp = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    std::size_t r = ::iconv(toWide, &inp, &inLeft, &outp, &outLeft);
    std::size_t produced = sizeof out - outLeft;
    // EILSEQ means the byte is undefined in the page and becomes kReplacementChar; any other
    // failure means the byte needs more input, so the page is not single-byte.
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == EILSEQ) {
        table->toWide[b] = kReplacementChar;
        continue;
      }
      return nullptr;  // EINVAL: the byte begins a longer sequence
    }
    if (produced != 2) return nullptr;  // shift byte or more than one unit
    auto lo = static_cast<unsigned char>(out[0]);
    auto hi = static_cast<unsigned char>(out[1]);
    // The output is little-endian UTF-16, so bytes 0x10 then 0x04 give the unit 0x0410.
    char16_t unit = static_cast<char16_t>(lo | (hi << 8));
    if (unit >= 0xD800 && unit <= 0xDFFF) return nullptr;
    table->toWide[b] = unit;
  }
  ResetIconv(toWide);
  FillEncodingTable(*table);
  return table;
}

// The caller must hold g_mutex. The state is stored whether or not the page is supported, so a
// missing name or a failed iconv_open is not tried again on later calls.
PageState& StateLocked(int codePage) {
  auto& pages = Pages();
  auto it = pages.find(codePage);
  if (it != pages.end()) return *it->second;
  auto state = std::make_unique<PageState>();
  if (const char* name = IconvNameOfCodePage(codePage)) {
    state->toWide = ::iconv_open("UTF-16LE", name);
    state->fromWide = ::iconv_open(name, "UTF-16LE");
    if (state->toWide != kNoIconv && state->fromWide != kNoIconv) {
      state->supported = true;
      // Null for multi-byte or stateful pages, which keeps them on the iconv path.
      state->table = ProbeSingleByte(codePage, state->toWide);
    } else {
      // One direction may have opened while the other failed; the open one is closed so no
      // descriptor is kept for an unsupported page.
      if (state->toWide != kNoIconv) ::iconv_close(state->toWide);
      if (state->fromWide != kNoIconv) ::iconv_close(state->fromWide);
      state->toWide = state->fromWide = kNoIconv;
    }
  }
  return *pages.emplace(codePage, std::move(state)).first->second;
}

void AppendUnitLE(std::string& bytes, char16_t unit) {
  bytes.push_back(static_cast<char>(unit & 0xFF));
  bytes.push_back(static_cast<char>(unit >> 8));
}

// Generic decoding through iconv, for multi-byte and stateful pages.
void IconvToWide(iconv_t cd, std::string_view bytes, std::u16string& out) {
  ResetIconv(cd);
  char* inp = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char buffer[1024];
  // E2BIG only means the buffer filled, so the loop drains it and goes on. EILSEQ gives one
  // replacement and skips one input byte. EINVAL (input cut short) gives one replacement and
  // stops.
  while (inLeft > 0) {
    char* outp = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t r = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // errno is taken at once, before anything else could change it.
    int err = errno;
    std::size_t produced = sizeof buffer - outLeft;
    for (std::size_t i = 0; i + 1 < produced; i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                          (static_cast<unsigned char>(buffer[i + 1]) << 8)));
    }
    if (r != static_cast<std::size_t>(-1)) break;
    if (err == E2BIG) continue;
    out.push_back(kReplacementChar);
    if (err == EILSEQ) {
      ++inp;
      --inLeft;
    } else {
      break;  // EINVAL: incomplete sequence at the end
    }
  }
  ResetIconv(cd);
}

void IconvFromWide(iconv_t cd, std::u16string_view text, std::string& out, bool* defaultUsed) {
  std::string in;
  in.reserve(text.size() * 2);
  // iconv reads the text as UTF-16LE bytes, so each unit is written low byte first.
  for (char16_t u : text) AppendUnitLE(in, u);
  ResetIconv(cd);
  char* inp = in.data();
  std::size_t inLeft = in.size();
  char buffer[1024];
  auto flush = [&](char* outp) { out.append(buffer, static_cast<std::size_t>(outp - buffer)); };
  while (inLeft > 0) {
    char* outp = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t r = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
    int err = errno;
    flush(outp);
    if (r != static_cast<std::size_t>(-1)) break;
    if (err == E2BIG) continue;
    // Each unit iconv cannot encode becomes kDefaultChar and is skipped as one two-byte unit.
    out.push_back(kDefaultChar);
    if (defaultUsed) *defaultUsed = true;
    if (err == EILSEQ && inLeft >= 2) {
      inp += 2;
      inLeft -= 2;
    } else {
      break;  // a lone surrogate half at the end
    }
  }
  // Close any shift state the page keeps (stateful encodings).
  char* outp = buffer;
  std::size_t outLeft = sizeof buffer;
  // A null input asks the encoder to write any bytes that return it to its initial shift state.
  if (::iconv(cd, nullptr, nullptr, &outp, &outLeft) != static_cast<std::size_t>(-1)) flush(outp);
  ResetIconv(cd);
}

}  // namespace

// A plain linear search of kIconvNames; page 0 is first mapped to the system page.
const char* IconvNameOfCodePage(int codePage) {
  codePage = EffectivePage(codePage);
  for (const auto& entry : kIconvNames) {
    if (entry.codePage == codePage) return entry.name;
  }
  return nullptr;
}

bool IsCodePageSupported(int codePage) {
  std::lock_guard lock(g_mutex);
  return StateLocked(EffectivePage(codePage)).supported;
}

void FillEncodingTable(SingleByteTable& table) {
  table.fromWide.fill(0);
  // Bytes are visited from 255 down, so when 0x41 and 0xC1 both decode to the same unit, 0x41 is
  // written last and kept.
  for (int b = 255; b >= 0; --b) {  // the lowest byte wins when two share a character
    char16_t unit = table.toWide[b];
    // A fromWide entry of 0 means "no byte" for every unit except U+0000, which hasZero settles.
    if (unit == kReplacementChar || unit == 0) continue;
    table.fromWide[unit] = static_cast<std::uint8_t>(b);
  }
  table.hasZero = table.toWide[0] == 0;
}

// The pointer stays valid for the process; null for multi-byte or unsupported pages.
const SingleByteTable* SingleByteTableFor(int codePage) {
  std::lock_guard lock(g_mutex);
  return StateLocked(EffectivePage(codePage)).table.get();
}

bool MultiByteToWide(int codePage, std::string_view bytes, std::u16string& out) {
  std::lock_guard lock(g_mutex);
  PageState& state = StateLocked(EffectivePage(codePage));
  if (!state.supported) return false;
  // Single-byte pages convert through the table alone; output is appended, never cleared.
  if (const SingleByteTable* table = state.table.get()) {
    out.reserve(out.size() + bytes.size());
    for (char c : bytes) out.push_back(table->toWide[static_cast<unsigned char>(c)]);
    return true;
  }
  IconvToWide(state.toWide, bytes, out);
  return true;
}

bool WideToMultiByte(int codePage, std::u16string_view text, std::string& out, bool* defaultUsed) {
  std::lock_guard lock(g_mutex);
  PageState& state = StateLocked(EffectivePage(codePage));
  if (!state.supported) return false;
  if (const SingleByteTable* table = state.table.get()) {
    out.reserve(out.size() + text.size());
    for (char16_t u : text) {
      std::uint8_t b = table->fromWide[u];
      // U+0000 gives byte 0 only when the page maps byte 0 to it; every other unit with no byte
      // gets kDefaultChar and sets defaultUsed.
      if (b != 0 || (u == 0 && table->hasZero)) {
        out.push_back(static_cast<char>(b));
      } else {
        out.push_back(kDefaultChar);
        if (defaultUsed) *defaultUsed = true;
      }
    }
    return true;
  }
  IconvFromWide(state.fromWide, text, out, defaultUsed);
  return true;
}

}  // namespace platform
