#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// An ini file held whole in memory: read at once from a file in code page 1251,
// changed in memory, written back whole (temporary file + rename). In memory
// every text is UTF-8.
//
// Text form: a line "[Name]" opens a section; a line "key=value" belongs to the
// section above it. Section and key names compare without regard to ASCII case;
// blanks around names and values are dropped; lines starting with ';' and lines
// without '=' are ignored. CR LF and LF line ends are both read; CR LF is written.
class IniFile {
 public:
  // Replaces the content with the file's. A missing or unreadable file leaves
  // the object empty and returns false (callers then read defaults).
  bool Load(const std::filesystem::path& path);
  // Replaces the content with the given UTF-8 text.
  void SetText(const std::string& utf8);
  // The content as UTF-8 text in the form written to disk.
  std::string Text() const;
  // Writes the whole content in code page 1251; characters without a place in
  // it become '?'. On failure the old file is intact and `error` says why.
  bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;

  bool HasKey(const std::string& section, const std::string& key) const;
  // The key's value (possibly empty) when the key is present, else `fallback`.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  // Adds or replaces a key. Line breaks in the key or value become blanks and
  // '=' in the key becomes '_', so no value can add lines or keys of its own.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void Clear() { sections_.clear(); }

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* Find(const std::string& section) const;
  Section& Ensure(const std::string& section);

  std::vector<Section> sections_;
};

}  // namespace platform
