/*
 * Turns UTF-8 test text into code page 1251 bytes and writes base configurations as Base64 of
 * those bytes, replacing the file atomically.
 */
#include "tests/projects/ProjectsTestSupport.h"

#include "platform/CodePage.h"

namespace tabrin_test {

std::string ToCp1251(const std::string& utf8) {
  std::string bytes;
  // The UTF-8 text is decoded to UTF-16 first, since the conversion takes wide text.
  platform::WideToMultiByte(1251, QString::fromStdString(utf8).toStdU16String(), bytes);
  return bytes;
}

bool WriteBaseConfiguration(const fs::path& file, const std::string& xmlUtf8) {
  return platform::WriteFileAtomically(file, Base64FileText(ToCp1251(xmlUtf8)));
}

}  // namespace tabrin_test
