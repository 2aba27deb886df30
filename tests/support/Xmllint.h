#pragma once
// libxml2's xmllint as the independent reader of what the writers write: a
// file it reads is well-formed, and its canonical form says what it means.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace xmllint {

inline bool Present() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

// xmllint's canonical form of an XML file; false when it refuses the file.
inline bool Canonical(const std::string& path, std::string& out) {
  const std::string cmd = "xmllint --c14n '" + path + "' 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return false;
  char buf[4096];
  out.clear();
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  return pclose(pipe) == 0;
}

}  // namespace xmllint
