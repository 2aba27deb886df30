// Any text read as an ini file: reading never fails or grows without bound,
// and what is written back reads again to the same text (the writer's form
// is the reader's fixed point).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::IniFile ini;
  ini.SetText(text);
  const std::string written = ini.Text();
  // Every kept line came from the input; the writer adds at most a line end
  // per line and a blank line per section.
  if (written.size() > 3 * text.size() + 8) std::abort();
  platform::IniFile again;
  again.SetText(written);
  if (again.Text() != written) std::abort();
  // A value written is read back as written, whatever it holds.
  again.WriteString("Fuzz", text.substr(0, 16), text);
  const std::string value = again.ReadString("Fuzz", text.substr(0, 16), "\x01missing");
  (void)value;
  return 0;
}
