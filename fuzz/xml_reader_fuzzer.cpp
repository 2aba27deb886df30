// Reads arbitrary bytes twice through the text reader, once in small chunks
// and once in a single one, running the same scanning operations the node
// readers use (and an encoding switch after the first "?>"). Everything the
// reader yields, with line and position, must be the same both times: chunk
// borders may never show. Nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/xml/StringSource.h"
#include "xml/XmlParser.h"

namespace {

// Every result of a fixed script of scanning operations, in one log.
std::string Scan(const std::string& text, std::size_t chunk, int switchTo) {
  TXmlParser p(nullptr, SourceOf(text), chunk);
  std::string log;
  if (!p.Start()) return log;
  auto note = [&log](std::string_view what) {
    log.append(what);
    log.push_back('\x01');
  };
  std::string spill;
  std::string blanks;
  if (switchTo != 0) {
    std::string head;
    if (p.ReadUpToWord("?>", head)) {
      note(head);
      static const int kPages[][2] = {{0, 0}, {0, 1251}, {1, 65001}, {0, 866}};
      p.SwitchEncoding(kPages[switchTo][0], kPages[switchTo][1]);
    }
  }
  for (int step = 0; step < 100000 && !p.Eof(); ++step) {
    int stop = 0;
    note(p.ReadUpToAnyView(step % 5 == 4 ? "<]" : "<", &stop, spill));
    if (stop == TXmlParser::kEof) break;
    if (p.MatchWord("!--")) {
      std::string comment;
      note(p.ReadUpToWord("-->", comment) ? comment : "unterminated");
      continue;
    }
    note(p.ReadNameView(spill));
    blanks.clear();
    const int c = p.SkipBlanks(&blanks);
    note(blanks);
    log += std::to_string(c) + ' ' + std::to_string(p.Line()) + ' ' + std::to_string(p.Position());
    if (c == '/' || c == '>' || c == 0) continue;
    p.StepBack();
    bool found = false;
    note(p.ReadUpToView('=', &found, spill));
    if (!found) break;
    const int quote = p.SkipBlanks();
    if (quote == '"' || quote == '\'') note(p.ReadUpToView(static_cast<char>(quote), &found, spill));
    log += std::to_string(p.PeekChar()) + ' ' + std::to_string(p.Line());
  }
  return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the small chunk size, the second the encoding switch.
  const std::size_t chunk = 5 + data[0] % 61;
  const int switchTo = data[1] % 4;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string pieces = Scan(text, chunk, switchTo);
  const std::string whole = Scan(text, text.size() + 1, switchTo);
  if (pieces != whole) std::abort();
  return 0;
}
