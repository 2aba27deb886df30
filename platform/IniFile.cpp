/*
 * Holds IniFile's parsing, lookup and writing. Load converts the file's bytes from code page 1251
 * to UTF-8 with iconv and passes them to SetText, which fills sections_ in file order. Lookups
 * scan sections_ and their entries, comparing names with only ASCII letters folded. Text renders
 * that content with CR LF line ends, and Save converts it back to 1251 before writing it
 * atomically. SetText keeps the first of duplicate keys and merges repeated section headers, while
 * WriteString replaces a key it matches.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

// Code page 1251 <-> UTF-8 through glibc iconv; unconvertible input becomes '?'.
std::string Convert(const std::string& in, const char* to, const char* from, std::size_t fromStep) {
  iconv_t cd = iconv_open(to, from);
  // When iconv cannot open this pair of encodings, the input comes back unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out;
  // Three output bytes per input byte cover any 1251 character written as UTF-8; the E2BIG branch
  // still grows the buffer if that falls short.
  out.resize(in.size() * 3 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    // A call that does not return -1 has consumed all the input, so the loop ends; on -1, errno
    // says why it stopped.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      // Resizing may move the buffer, so dst is rebuilt from the number of bytes already written.
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // Invalid or unmappable input: one '?' for the offending character.
    if (dstLeft == 0) {
      // The output is exactly full, so room is made for the '?'.
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    *dst++ = '?';
    --dstLeft;
    // For 1251 input each byte is one character. For UTF-8 input, a three-byte sequence the page
    // lacks skips its lead byte and both 10xxxxxx continuation bytes together, giving one '?'.
    std::size_t skip = 1;
    if (fromStep == 0) {  // UTF-8 input: skip the whole sequence
      while (skip < srcLeft && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
    }
    src += skip;
    srcLeft -= skip;
  }
  // Drops the unused tail of the buffer.
  out.resize(static_cast<std::size_t>(dst - out.data()));
  iconv_close(cd);
  return out;
}

std::string FromCp1251(const std::string& s) { return Convert(s, "UTF-8", "CP1251", 1); }
std::string ToCp1251(const std::string& s) { return Convert(s, "CP1251", "UTF-8", 0); }

std::string Trim(const std::string& s) {
  // Only space, tab and CR count as blanks; dropping a trailing CR lets CR LF lines read like LF
  // lines.
  const char* ws = " \t\r";
  std::size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  // Only A-Z are folded, so UTF-8 Cyrillic compares byte for byte: "Раздел" and "раздел" are
  // different names.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// A name as compared: ASCII letters folded to lower case.
std::string Folded(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A line feed would end the line and start another; a carriage return alone
// ends no line of ours and is kept, so a value read is written back as it was.
std::string OneLine(std::string s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) s[i] = ' ';
  return s;
}

}  // namespace

bool IniFile::Load(const std::filesystem::path& path) {
  // Cleared before reading, so a failed read leaves the object empty.
  sections_.clear();
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  SetText(FromCp1251(bytes));
  return true;
}

void IniFile::SetText(const std::string& utf8) {
  sections_.clear();
  // Names seen so far, folded, so a file of many keys is read in linear time.
  std::unordered_map<std::string, std::size_t> sectionIndex;
  std::vector<std::unordered_set<std::string>> keysSeen;
  // Stays npos until the first header, so key lines above any header are dropped.
  std::size_t current = std::string::npos;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t end = utf8.find('\n', pos);
    if (end == std::string::npos) end = utf8.size();
    std::string line = Trim(utf8.substr(pos, end - pos));
    // After the last line without a '\n', end is the size and pos goes past it, ending the loop.
    pos = end + 1;
    // Trim has already removed leading blanks, so an indented ';' line is skipped too.
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      // The text between '[' and the first ']', or to the line's end when there is none; anything
      // after ']' is ignored. Example: "[ Main ] x" gives "Main".
      std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // A header already seen in any ASCII case reuses its index, so its later keys join the first
      // section.
      auto [it, added] = sectionIndex.emplace(Folded(name), sections_.size());
      if (added) {
        std::string clean = OneLine(name);
        std::replace(clean.begin(), clean.end(), ']', '_');
        sections_.push_back({clean, {}});
        keysSeen.emplace_back();
      }
      current = it->second;
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string::npos || current == std::string::npos) continue;
    // Only the first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
    std::string key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    if (keysSeen[current].insert(Folded(key)).second)  // first one wins
      sections_[current].entries.push_back({key, Trim(line.substr(eq + 1))});
  }
}

std::string IniFile::Text() const {
  std::string out;
  for (const auto& s : sections_) {
    // Every section, even an empty one, gets its header and a blank line after it; an object
    // without sections gives empty text.
    out += "[" + s.name + "]\r\n";
    for (const auto& e : s.entries) out += e.key + "=" + e.value + "\r\n";
    out += "\r\n";
  }
  return out;
}

bool IniFile::Save(const std::filesystem::path& path, std::string* error) const {
  // Conversion comes before the write, so a character 1251 lacks is read back as '?'.
  return WriteFileAtomically(path, ToCp1251(Text()), error);
}

const IniFile::Section* IniFile::Find(const std::string& section) const {
  // Linear scan in stored order; the first case-insensitive match is returned.
  for (const auto& s : sections_)
    if (SameName(s.name, section)) return &s;
  return nullptr;
}

IniFile::Section& IniFile::Ensure(const std::string& section) {
  for (auto& s : sections_)
    if (SameName(s.name, section)) return s;
  // A new name is cleaned so that Text never writes a header that a ']' would end early or a line
  // break would split.
  std::string name = OneLine(section);
  std::replace(name.begin(), name.end(), ']', '_');
  sections_.push_back({name, {}});
  return sections_.back();
}

bool IniFile::HasKey(const std::string& section, const std::string& key) const {
  const Section* s = Find(section);
  if (s == nullptr) return false;
  return std::any_of(s->entries.begin(), s->entries.end(), [&](const Entry& e) { return SameName(e.key, key); });
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  const Section* s = Find(section);
  if (s != nullptr)
    for (const auto& e : s->entries)
      if (SameName(e.key, key)) return e.value;
  return fallback;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // The key is cleaned before matching, so a key given with a line break matches the stored key it
  // was cleaned into.
  std::string k = Trim(OneLine(key));
  // An '=' left in the key would move the split point on the next read.
  std::replace(k.begin(), k.end(), '=', '_');
  std::string v = Trim(OneLine(value));
  Section& s = Ensure(section);
  for (auto& e : s.entries)
    if (SameName(e.key, k)) {
      e.value = v;
      return;
    }
  // New keys go after the existing ones, in call order.
  s.entries.push_back({k, v});
}

}  // namespace platform
